/*
 * Tests the encoder command builder and the format tables it reads. For every output format and
 * preset view it checks the command text, argument list, flags, program path, bit depth, channel
 * and sample-rate limits. It also covers how EncoderRateFor picks an encoder rate for a source
 * rate, the preset label and fragment lists, and the format item texts and encoder names. Every
 * command is built with the same install folder, and the expected program is that folder plus a
 * per-format plugins path.
 */
#include "core/engine/formats.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace vorlind {
namespace {

// The install folder ends in a slash; the command text and Program both begin with it.
const QString kFolder = QStringLiteral("/opt/apps/conv/");

// text is the displayed command line with the output path quoted. args are the separate arguments
// handed to the program, unquoted.
struct CommandCase {
  int format;
  int preset;
  bool expanded;
  const char* workPath;
  const char* text;
  QStringList args;  // program follows from the format
};

// Preset -1, and AAC expanded preset 19, one past its labels 0 to 18, yield no preset fragment.
// MP3 expanded 32, the last of its 33 labels, gives --r3mix. A WAV work path without a suffix gets
// .wav appended.
TEST(BuildEncoderCommand, BuildsTextArgumentsAndFlagsForEveryFormatAndView) {
  // clang-format off
  const CommandCase cases[] = {
      {kFormatAac, 0, false, "/out/Song.aac", "/opt/apps/conv/plugins/faac -q 75 -o \"/out/Song.aac\" -",
       {"-q", "75", "-o", "/out/Song.aac", "-"}},
      {kFormatAac, 2, false, "/out/Song.aac", "/opt/apps/conv/plugins/faac -q 128 -o \"/out/Song.aac\" -",
       {"-q", "128", "-o", "/out/Song.aac", "-"}},
      {kFormatAac, 2, true, "/out/Song.aac", "/opt/apps/conv/plugins/faac -q 300 -o \"/out/Song.aac\" -",
       {"-q", "300", "-o", "/out/Song.aac", "-"}},
      {kFormatAac, 0, true, "/out/Song.aac", "/opt/apps/conv/plugins/faac -b 112 -o \"/out/Song.aac\" -",
       {"-b", "112", "-o", "/out/Song.aac", "-"}},
      {kFormatAac, 18, true, "/out/Song.aac", "/opt/apps/conv/plugins/faac -b 64 -o \"/out/Song.aac\" -",
       {"-b", "64", "-o", "/out/Song.aac", "-"}},
      {kFormatAac, -1, false, "/out/Song.aac", "/opt/apps/conv/plugins/faac  -o \"/out/Song.aac\" -",
       {"-o", "/out/Song.aac", "-"}},
      {kFormatAac, 19, true, "/out/Song.aac", "/opt/apps/conv/plugins/faac  -o \"/out/Song.aac\" -",
       {"-o", "/out/Song.aac", "-"}},
      {kFormatM4a, 1, false, "/out/Song.m4a", "/opt/apps/conv/plugins/faac -w -s -q 90 -o \"/out/Song.m4a\" -",
       {"-w", "-s", "-q", "90", "-o", "/out/Song.m4a", "-"}},
      {kFormatM4a, 12, true, "/Song.m4a", "/opt/apps/conv/plugins/faac -w -s -b 152 -o \"//Song.m4a\" -",
       {"-w", "-s", "-b", "152", "-o", "/Song.m4a", "-"}},
      {kFormatMp3, 0, false, "/out/Song.mp3", "/opt/apps/conv/plugins/lame  -V 5 --vbr-new -B 320 - \"/out/Song.mp3\"",
       {"-V", "5", "--vbr-new", "-B", "320", "-", "/out/Song.mp3"}},
      {kFormatMp3, 2, false, "/out/Song.mp3", "/opt/apps/conv/plugins/lame  -V 2 --vbr-new -B 320 - \"/out/Song.mp3\"",
       {"-V", "2", "--vbr-new", "-B", "320", "-", "/out/Song.mp3"}},
      {kFormatMp3, 0, true, "/out/Song.mp3", "/opt/apps/conv/plugins/lame  -b 128 --cbr - \"/out/Song.mp3\"",
       {"-b", "128", "--cbr", "-", "/out/Song.mp3"}},
      {kFormatMp3, 20, true, "/out/a.b.mp3", "/opt/apps/conv/plugins/lame  --abr 128 - \"/out/a.b.mp3\"",
       {"--abr", "128", "-", "/out/a.b.mp3"}},
      {kFormatMp3, 28, true, "/out/Song.mp3", "/opt/apps/conv/plugins/lame  --preset fast standard - \"/out/Song.mp3\"",
       {"--preset", "fast", "standard", "-", "/out/Song.mp3"}},
      {kFormatMp3, 32, true, "/out/Song.mp3", "/opt/apps/conv/plugins/lame  --r3mix - \"/out/Song.mp3\"",
       {"--r3mix", "-", "/out/Song.mp3"}},
      {kFormatMp3, -1, false, "/out/Song.mp3", "/opt/apps/conv/plugins/lame  \"/out/Song.mp3\"",
       {"-", "/out/Song.mp3"}},
      {kFormatMp3, 0, false, "/Song.mp3", "/opt/apps/conv/plugins/lame  -V 5 --vbr-new -B 320 - \"//Song.mp3\"",
       {"-V", "5", "--vbr-new", "-B", "320", "-", "/Song.mp3"}},
      {kFormatWav, 0, false, "/out/Song.wav", "/out/Song.wav", {"/out/Song.wav"}},
      {kFormatWav, 0, true, "/out/Song.wav", "/out/Song.wav", {"/out/Song.wav"}},
      {kFormatWav, -1, false, "/Song", "//Song.wav", {"/Song.wav"}},
      {kFormatOpus, 0, false, "/out/Song.opus", "/opt/apps/conv/plugins/opusenc --quiet --ignorelength --padding 0 --vbr --bitrate 96 - \"/out/Song.opus\"",
       {"--quiet", "--ignorelength", "--padding", "0", "--vbr", "--bitrate", "96", "-", "/out/Song.opus"}},
      {kFormatOpus, 2, false, "/out/Song.opus", "/opt/apps/conv/plugins/opusenc --quiet --ignorelength --padding 0 --vbr --bitrate 192 - \"/out/Song.opus\"",
       {"--quiet", "--ignorelength", "--padding", "0", "--vbr", "--bitrate", "192", "-", "/out/Song.opus"}},
      {kFormatOpus, 10, true, "/out/Song.opus", "/opt/apps/conv/plugins/opusenc --quiet --ignorelength --padding 0 --vbr --bitrate 32 - \"/out/Song.opus\"",
       {"--quiet", "--ignorelength", "--padding", "0", "--vbr", "--bitrate", "32", "-", "/out/Song.opus"}},
      {kFormatOpus, -1, false, "/out/Song.opus", "/opt/apps/conv/plugins/opusenc --quiet --ignorelength --padding 0  - \"/out/Song.opus\"",
       {"--quiet", "--ignorelength", "--padding", "0", "-", "/out/Song.opus"}},
      {kFormatFlac, 0, false, "/out/Song.flac", "/opt/apps/conv/plugins/flac --silent --ignore-chunk-sizes --no-padding -5 -o \"/out/Song.flac\" -",
       {"--silent", "--ignore-chunk-sizes", "--no-padding", "-5", "-o", "/out/Song.flac", "-"}},
      {kFormatFlac, 2, false, "/out/Song.flac", "/opt/apps/conv/plugins/flac --silent --ignore-chunk-sizes --no-padding -0 -o \"/out/Song.flac\" -",
       {"--silent", "--ignore-chunk-sizes", "--no-padding", "-0", "-o", "/out/Song.flac", "-"}},
      {kFormatFlac, 0, true, "/out/Song.flac", "/opt/apps/conv/plugins/flac --silent --ignore-chunk-sizes --no-padding -8 -o \"/out/Song.flac\" -",
       {"--silent", "--ignore-chunk-sizes", "--no-padding", "-8", "-o", "/out/Song.flac", "-"}},
      {kFormatOgg, 1, false, "/out/Song.ogg", "/opt/apps/conv/plugins/oggenc --quiet --ignorelength -q 5 -o \"/out/Song.ogg\" -",
       {"--quiet", "--ignorelength", "-q", "5", "-o", "/out/Song.ogg", "-"}},
      {kFormatOgg, 11, true, "/out/Song.ogg", "/opt/apps/conv/plugins/oggenc --quiet --ignorelength -q -1 -o \"/out/Song.ogg\" -",
       {"--quiet", "--ignorelength", "-q", "-1", "-o", "/out/Song.ogg", "-"}},
  };
  // WAV has no entry because it is built with no program, so the lookup runs only for the other
  // formats.
  const std::map<int, QString> programs = {
      {kFormatAac, "plugins/faac"},       {kFormatM4a, "plugins/faac"}, {kFormatMp3, "plugins/lame"},
      {kFormatOpus, "plugins/opusenc"}, {kFormatFlac, "plugins/flac"}, {kFormatOgg, "plugins/oggenc"}};
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.format << "/" << c.preset << "/" << c.expanded << " " << c.workPath);
    const EncoderCommand command =
        BuildEncoderCommand(c.format, c.preset, c.expanded, QString::fromUtf8(c.workPath), kFolder);
    EXPECT_EQ(command.Text.toStdString(), c.text);
    EXPECT_EQ(command.Arguments, c.args);
    if (c.format == kFormatWav) {
      // WAV output uses the write-WAV flag and leaves Program empty, and its text is just the
      // output path.
      EXPECT_EQ(command.Flags, kFlagsWriteWav);
      EXPECT_TRUE(command.Program.isEmpty());
    } else {
      EXPECT_EQ(command.Flags, kFlagsEncoderProgram);
      EXPECT_EQ(command.Program, kFolder + programs.at(c.format));
    }
    // Only the lossless encoder program is fed deeper samples than 16 bits.
    EXPECT_EQ(command.MaxBits, c.format == kFormatFlac ? 24 : 16);
  }
}

TEST(BuildEncoderCommand, HandsAnAwkwardFileNameOverAsOneAbsoluteArgument) {
  // The name starts with a dash and holds quotes, non-ASCII text and a shell substitution, so any
  // splitting, option parsing or mangling would show.
  const QString name = QStringLiteral("-rf \"quoted\" Ärger 日本語 $(x).mp3");
  for (int format = 0; format < kFormatCount; ++format) {
    const QString path = QStringLiteral("/tmp/out dir/") + name;
    const EncoderCommand command = BuildEncoderCommand(format, 0, false, path, kFolder);
    // The .mp3 given is dropped and the format's own NameSuffix appended, so each format's output
    // ends in its own suffix.
    const QString expected = QStringLiteral("/tmp/out dir/-rf \"quoted\" Ärger 日本語 $(x)") +
                             QString::fromUtf8(OutputFormat(format).NameSuffix);
    EXPECT_EQ(command.OutputPath, expected);
    // A count of exactly 1 shows the whole path arrived as one argument rather than being split at
    // spaces.
    EXPECT_EQ(command.Arguments.count(expected), 1) << format;
  }
  // A relative work path becomes absolute, so it can never be read as an option.
  const EncoderCommand relative = BuildEncoderCommand(kFormatMp3, 0, false, "-x/y.mp3", kFolder);
  // As given, -x/y.mp3 would start with a dash and could be taken as an option.
  EXPECT_TRUE(relative.OutputPath.startsWith('/'));
  EXPECT_TRUE(relative.Arguments.last().startsWith('/'));
}

TEST(BuildEncoderCommand, NamesTheRatesEachEncoderTakes) {
  // Nine MPEG rates; AAC and M4A accept these plus 7350.
  const QList<int> mpeg = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  EXPECT_EQ(BuildEncoderCommand(kFormatMp3, 0, false, "/o/a.mp3", kFolder).SampleRates, mpeg);
  for (int format : {kFormatAac, kFormatM4a})
    EXPECT_EQ(BuildEncoderCommand(format, 0, false, "/o/a.aac", kFolder).SampleRates,
              QList<int>{7350} + mpeg);
  // An empty list, as for WAV and FLAC, leaves the source rate unchanged, as
  // EncoderRateFor(source, {}) shows below.
  EXPECT_TRUE(BuildEncoderCommand(kFormatWav, 0, false, "/o/a.wav", kFolder).SampleRates.isEmpty());
  EXPECT_EQ(BuildEncoderCommand(kFormatOpus, 0, false, "/o/a.opus", kFolder).SampleRates,
            QList<int>{48000});
  EXPECT_TRUE(
      BuildEncoderCommand(kFormatFlac, 0, false, "/o/a.flac", kFolder).SampleRates.isEmpty());
  // Vorbis: every usual rate up to 192 kHz as it is.
  const QList<int> vorbis =
      BuildEncoderCommand(kFormatOgg, 0, false, "/o/a.ogg", kFolder).SampleRates;
  for (int rate : {8000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000})
    EXPECT_EQ(EncoderRateFor(rate, vorbis), rate);
  // A rate above every listed one in its family takes the family's highest: 384000 gives 192000
  // and 352800 gives 176400. 37800 is not in the list and goes up to 44100.
  EXPECT_EQ(EncoderRateFor(384000, vorbis), 192000);
  EXPECT_EQ(EncoderRateFor(352800, vorbis), 176400);
  EXPECT_EQ(EncoderRateFor(37800, vorbis), 44100);
  // Opus: 48 kHz whatever the source.
  for (int rate : {8000, 11025, 44100, 48000, 96000, 192000})
    EXPECT_EQ(EncoderRateFor(rate, {48000}), 48000);
  // The three newer encoders accept up to 8 channels.
  for (int format : {kFormatOpus, kFormatFlac, kFormatOgg})
    EXPECT_EQ(BuildEncoderCommand(format, 0, false, "/o/a", kFolder).MaxChannels, 8);
}

// Each source rate is checked against the MP3 list, the AAC list and an empty list; the empty list
// must return the source unchanged.
TEST(EncoderRateFor, KeepsTakenRatesAndOtherwisePicksTheNearestOfTheFamily) {
  const QList<int> mp3 = BuildEncoderCommand(kFormatMp3, 0, false, "/o/a.mp3", kFolder).SampleRates;
  const QList<int> aac = BuildEncoderCommand(kFormatAac, 0, false, "/o/a.aac", kFolder).SampleRates;
  struct RateCase {
    int source;
    int mp3;
    int aac;
  };
  // clang-format off
  const RateCase cases[] = {
      {44100, 44100, 44100}, {48000, 48000, 48000}, {8000, 8000, 8000}, {22050, 22050, 22050},
      {7350, 11025, 7350},     // 44.1 kHz family: up to its next taken rate
      {88200, 44100, 44100},   {176400, 44100, 44100}, {352800, 44100, 44100},
      {96000, 48000, 48000},   {192000, 48000, 48000}, {64000, 48000, 48000},
      {37800, 44100, 44100},   // unusual: the next taken rate of any family
      {18900, 22050, 22050},   {4000, 8000, 8000},     {20000, 24000, 24000},
      {100000, 48000, 48000},  // unusual and above all: the highest
      {1000, 8000, 7350},
  };
  // clang-format on
  for (const RateCase& c : cases) {
    // Family decides before nearness. 20000 goes to 24000, not the nearer 22050. 4000 goes to 8000
    // even though the AAC list has 7350, while 1000 goes to 7350 there.
    EXPECT_EQ(EncoderRateFor(c.source, mp3), c.mp3) << c.source;
    EXPECT_EQ(EncoderRateFor(c.source, aac), c.aac) << c.source;
    EXPECT_EQ(EncoderRateFor(c.source, {}), c.source) << c.source;
  }
  // A list without the source's family falls back to the highest taken rate.
  EXPECT_EQ(EncoderRateFor(96000, {22050, 44100}), 44100);
  // 11025 belongs to the 44.1 kHz family, which neither 8000 nor 16000 shares, so the highest
  // listed rate, 16000, is taken.
  EXPECT_EQ(EncoderRateFor(11025, {8000, 16000}), 16000);
}

TEST(PresetLabels, FollowFormatAndView) {
  // The short view has three labels per lossy format; the expanded view is indexed by the same
  // preset numbers the command cases use.
  EXPECT_EQ(PresetLabels(kFormatAac, false), QStringList({"Normal", "Good", "Extreme"}));
  EXPECT_EQ(PresetLabels(kFormatMp3, false), QStringList({"Normal", "Good", "Extreme"}));
  // The AAC long list has 19 labels, indices 0 to 18; M4A shares it.
  EXPECT_EQ(PresetLabels(kFormatAac, true).size(), 19);
  EXPECT_EQ(PresetLabels(kFormatM4a, true), PresetLabels(kFormatAac, true));
  // MP3's long list has 33 labels, from Near CD Quality to Preset:R3Mix, and the last one is
  // expanded preset 32.
  EXPECT_EQ(PresetLabels(kFormatMp3, true).size(), 33);
  EXPECT_EQ(PresetLabels(kFormatMp3, true).first(), "Near CD Quality");
  EXPECT_EQ(PresetLabels(kFormatMp3, true).last(), "Preset:R3Mix");
  EXPECT_EQ(PresetLabels(kFormatAac, true)[2], "VBR Quality 300 (Highest)");
  // WAV has one label in both views.
  EXPECT_EQ(PresetLabels(kFormatWav, false), QStringList({"Uncompressed Wave PCM"}));
  EXPECT_EQ(PresetLabels(kFormatWav, true), QStringList({"Uncompressed Wave PCM"}));
  // Formats outside the table give no labels.
  EXPECT_TRUE(PresetLabels(-1, false).isEmpty());
  EXPECT_TRUE(PresetLabels(kFormatCount, true).isEmpty());
}

TEST(PresetLabels, TheNewFormatsHaveAShortAndALongList) {
  struct Case {
    int Format;
    QStringList Short;
    QStringList ShortFragments;
    int LongSize;
    const char* LongFirst;
    const char* LongLast;
    const char* LastFragment;
  };
  // For each newer format, the short labels map by index to their command fragments, and the last
  // long label's fragment matches the last expanded command case: Opus 10 and Ogg 11.
  const Case cases[] = {
      {kFormatOpus,
       {"Normal", "Good", "Extreme"},
       {"--vbr --bitrate 96", "--vbr --bitrate 128", "--vbr --bitrate 192"},
       11,
       "VBR - 256 kbit/s",
       "VBR - 32 kbit/s",
       "--vbr --bitrate 32"},
      {kFormatFlac,
       {"Normal", "Extreme", "Fast"},
       {"-5", "-8", "-0"},
       9,
       "Level 8 (Smallest)",
       "Level 0 (Fastest)",
       "-0"},
      {kFormatOgg,
       {"Normal", "Good", "Extreme"},
       {"-q 3", "-q 5", "-q 7"},
       12,
       "VBR Quality 10 (Highest)",
       "VBR Quality -1 (Lowest)",
       "-q -1"},
  };
  // FLAC's short list runs Normal, Extreme, Fast, so short preset 2 gives -0 and expanded preset 0
  // gives -8, as in the command cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Format);
    EXPECT_EQ(PresetLabels(c.Format, false), c.Short);
    for (int i = 0; i < c.ShortFragments.size(); ++i)
      EXPECT_EQ(PresetFragment(c.Format, i, false), c.ShortFragments[i]);
    const QStringList labels = PresetLabels(c.Format, true);
    EXPECT_EQ(labels.size(), c.LongSize);
    EXPECT_EQ(labels.first(), c.LongFirst);
    EXPECT_EQ(labels.last(), c.LongLast);
    // LongSize - 1 is the last index, whose label is LongLast.
    EXPECT_EQ(PresetFragment(c.Format, c.LongSize - 1, true), c.LastFragment);
  }
}

TEST(OutputFormats, TableAndEncoderNames) {
  // The format item texts must match exactly, spacing included.
  EXPECT_EQ(FormatItems(),
            QStringList({".aac  (Advanced Audio Coding)", ".m4a (Advanced Audio Coding)",
                         ".mp3 (MPEG-1 Audio Layer 3)", ".wav (Microsoft Wave)", ".opus (Opus)",
                         ".flac (Free Lossless Audio Codec)", ".ogg (Ogg Vorbis)"}));
  EXPECT_EQ(EncoderExeNameFor(kFormatAac, "vorlind"), "faac");
  EXPECT_EQ(EncoderExeNameFor(kFormatM4a, "vorlind"), "faac");
  EXPECT_EQ(EncoderExeNameFor(kFormatMp3, "vorlind"), "lame");
  // WAV has no encoder program, so its name is whatever program name is passed in.
  EXPECT_EQ(EncoderExeNameFor(kFormatWav, "vorlind-cli"), "vorlind-cli");
  EXPECT_EQ(EncoderExeNameFor(kFormatOpus, "vorlind"), "opusenc");
  EXPECT_EQ(EncoderExeNameFor(kFormatFlac, "vorlind"), "flac");
  EXPECT_EQ(EncoderExeNameFor(kFormatOgg, "vorlind"), "oggenc");
  // A format outside the table has no encoder name.
  EXPECT_TRUE(EncoderExeNameFor(kFormatCount, "vorlind").isEmpty());
  const std::pair<int, const char*> suffixes[] = {
      {kFormatOpus, ".opus"}, {kFormatFlac, ".flac"}, {kFormatOgg, ".ogg"}};
  // The newer formats' suffixes are the ones the awkward-name test appends.
  for (const auto& [format, suffix] : suffixes)
    EXPECT_STREQ(OutputFormat(format).NameSuffix, suffix);
}

}  // namespace
}  // namespace vorlind
