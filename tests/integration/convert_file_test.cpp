// One file converted through the real audio layer, encoders, tag store and trash.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

#include "backends/ffmpeg/ffmpeg_audio_library.h"
#include "backends/system/desktop_session.h"
#include "backends/system/process_priority.h"
#include "backends/system/running_program.h"
#include "backends/taglib/taglib_tag_store.h"
#include "core/engine/converter.h"
#include "core/engine/tag_transfer.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/scoped_env.h"
#include "support/tree_listing.h"

namespace vorlind {
namespace {

using test::FilesUnder;
using test::ReadFile;
using test::WorkFilesUnder;

// Cyrillic and CJK text, so the tags are checked with non-ASCII text in every container.
const QString kTitle = QStringLiteral("Ночная песня");
const QString kArtist = QStringLiteral("坂本龍一");
constexpr double kSeconds = 1.5;
constexpr double kBytesPerSecond = 44100.0 * 2 * 2;

// A source type: the name used in test names, its file extension and the ffmpeg codec arguments
// that make its fixture.
struct Input {
  const char* Name;
  const char* Extension;
  QStringList CodecArgs;
};

// The Adts row writes an ID3v2 tag ahead of the raw ADTS frames, so tags are read from that layout
// too.
const Input kInputs[] = {
    {"Ogg", "ogg", {"-c:a", "libvorbis"}},
    {"M4a", "m4a", {"-c:a", "aac"}},
    {"Adts", "aac", {"-c:a", "aac", "-f", "adts", "-write_id3v2", "1"}},
    {"Wav", "wav", {"-c:a", "pcm_s16le"}},
    {"Mp3", "mp3", {"-c:a", "libmp3lame"}},
    {"Flac", "flac", {"-c:a", "flac"}},
};

// An output format index with its extension and what ffprobe must report as the container and the
// first audio stream's codec.
struct Output {
  const char* Name;
  int Format;
  const char* Extension;
  const char* Container;  // ffprobe's format_name
  const char* Codec;
};

// Tests below index this array with format constants, as in kOutputs[kFormatMp3]; that works only
// while the rows stay in format-index order.
const Output kOutputs[] = {
    {"Aac", kFormatAac, "aac", "aac", "aac"},
    {"M4a", kFormatM4a, "m4a", "mov,mp4,m4a,3gp,3g2,mj2", "aac"},
    {"Mp3", kFormatMp3, "mp3", "mp3", "mp3"},
    {"Wav", kFormatWav, "wav", "wav", "pcm_s16le"},
    {"Opus", kFormatOpus, "opus", "ogg", "opus"},
    {"Flac", kFormatFlac, "flac", "flac", "flac"},
    {"Ogg", kFormatOgg, "ogg", "ogg", "vorbis"},
};

// Sources made once for the whole program: ffmpeg is the slow part.
QTemporaryDir& Fixtures() {
  static QTemporaryDir dir;
  return dir;
}

QString Fixture(const Input& input) {
  // One fixture per extension: kSeconds of 44100 Hz stereo with title and artist set, made the
  // first time it is asked for.
  const QString path = Fixtures().filePath(QStringLiteral("source.") + input.Extension);
  if (!QFile::exists(path)) {
    EXPECT_TRUE(test::MakeTone(path, kSeconds, input.CodecArgs, 44100, 2,
                               {"title=" + kTitle, "artist=" + kArtist}))
        << path.toStdString();
  }
  return path;
}

const Input& InputOf(const char* extension) {
  for (const Input& input : kInputs) {
    if (QLatin1String(input.Extension) == QLatin1String(extension)) return input;
  }
  // An extension not in kInputs falls back to the first row, the Ogg one.
  return kInputs[0];
}

// At the sources' rate and channels whatever the output's (Opus decodes at 48 kHz).
double DecodedSeconds(const QString& path) {
  const qint64 bytes = test::DecodedBytes(path, {"-ar", "44100", "-ac", "2"});
  return bytes < 0 ? -1 : double(bytes) / kBytesPerSecond;
}

// "container|codec" as ffprobe names them.
QString ContainerAndCodec(const QString& path) {
  QString out;
  test::RunProgram("ffprobe",
                   {"-v", "error", "-select_streams", "a:0", "-show_entries",
                    "format=format_name:stream=codec_name", "-of", "default=nw=1:nk=1", path},
                   &out);
  const QStringList lines = out.trimmed().split('\n');
  // ffprobe prints the stream's codec line before the format line, so the two are swapped into
  // "container|codec". Any other output shape is returned whole, so a mismatch shows what ffprobe
  // said.
  return lines.size() == 2 ? lines[1] + "|" + lines[0] : out;
}

// The real backends around one converter; no run may leave a work file behind.
struct Rig {
  QTemporaryDir dir;
  QString src = dir.filePath("src");
  QString out = dir.filePath("out");
  TJobState job;
  FfmpegAudioLibrary audio;
  TaglibTagStore store;
  TTagTransfer tags{store};
  ProcessPriority processes;
  DesktopSession system;
  test::RecordingView view;
  std::unique_ptr<TConverter> converter;
  TRunOptions options;

  // programFolder lets a test point the converter at a folder with its own plugins, or with none.
  explicit Rig(const QString& programFolder = test::ProgramFolder()) {
    converter =
        std::make_unique<TConverter>(job, TConverter::Services{audio, tags, processes, system},
                                     view, programFolder, RunningProgramFileName());
    job.DestinationDir = out;
    options.Convert = true;
    options.Shuffle = false;
  }
  ~Rig() { EXPECT_EQ(WorkFilesUnder(dir.path()), QStringList()); }

  // A copy of a fixture at src/relative.
  QString Source(const char* extension, const QString& relative) {
    const QString path = src + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(QFile::copy(Fixture(InputOf(extension)), path));
    return path;
  }
  // Converts with the rig's current options, so a test may change options between calls.
  TConvertResult Convert(const QString& source) { return converter->ConvertFile(source, options); }
};

void PrintTo(const Input& input, std::ostream* out) { *out << input.Name; }
void PrintTo(const Output& output, std::ostream* out) { *out << output.Name; }

class ConvertFormats : public ::testing::TestWithParam<std::tuple<Input, Output>> {};

TEST_P(ConvertFormats, DecodesBackAsLongAsTheSourceWithItsTags) {
  const auto& [input, output] = GetParam();
  Rig rig;
  rig.options.FormatIndex = output.Format;
  // Every pairing converts the same named copy, "song" plus the input's extension, under src.
  const QString source = rig.Source(input.Extension, QStringLiteral("song.") + input.Extension);
  ASSERT_EQ(rig.Convert(source), TConvertResult::Converted);
  EXPECT_EQ(rig.view.Messages, QStringList());
  const QString result = rig.out + "/song." + output.Extension;
  EXPECT_EQ(FilesUnder(rig.out), QStringList{QStringLiteral("song.") + output.Extension});
  EXPECT_EQ(ContainerAndCodec(result), QString(output.Container) + "|" + output.Codec);
  // The result is compared with the decoded source rather than with kSeconds, so what the source
  // format itself adds or drops is not counted against the conversion.
  const double sourceSeconds = DecodedSeconds(source);
  EXPECT_NEAR(DecodedSeconds(result), sourceSeconds, 0.1);
  // The probed length of the output is checked too, with a looser 0.15 s margin.
  EXPECT_NEAR(test::ProbeDuration(result), kSeconds, 0.15);
  const TCommonTagsData written = rig.store.Read(result);
  EXPECT_EQ(written.Title, kTitle);
  EXPECT_EQ(written.Artist, kArtist);
  // Measured before the tags go in.
  EXPECT_GT(rig.job.OutputTotal, 0);
  // Tags written afterwards make the file larger, so OutputTotal may be below its size but never
  // above it.
  EXPECT_LE(rig.job.OutputTotal, QFileInfo(result).size());
  // DecodedTotal is how much the converter decoded from the source, measured in the same PCM
  // bytes.
  EXPECT_NEAR(double(rig.job.DecodedTotal) / kBytesPerSecond, sourceSeconds, 0.1);
  // ADTS and MP3 lengths are the container's estimate (MP3's counts the encoder's padding), so
  // their last percent may fall a little short.
  const bool estimated = QLatin1String(input.Extension) == QLatin1String("aac") ||
                         QLatin1String(input.Extension) == QLatin1String("mp3");
  EXPECT_GE(rig.view.FilePercents.back(), estimated ? 95 : 100);
  EXPECT_TRUE(QFile::exists(source));
}

INSTANTIATE_TEST_SUITE_P(EveryInputIntoEveryFormat, ConvertFormats,
                         ::testing::Combine(::testing::ValuesIn(kInputs),
                                            ::testing::ValuesIn(kOutputs)),
                         [](const auto& test) {
                           // Test names join the input and output rows, for example OggToMp3.
                           return std::string(std::get<0>(test.param).Name) + "To" +
                                  std::get<1>(test.param).Name;
                         });

TEST(ConvertFile, KeepStructureCreatesTheSourceFoldersUnderTheDestination) {
  Rig rig;
  rig.options.KeepStructure = true;
  const QString source = rig.Source("ogg", "Best (2010)/Группа/a.ogg");
  ASSERT_EQ(rig.Convert(source), TConvertResult::Converted);
  // KeepStructure rebuilds the source's absolute folder path below out; mid(1) drops the leading
  // "/". For example, /T/src/Best (2010)/Группа/a.ogg becomes out/T/src/Best (2010)/Группа/a.mp3.
  const QString relative = QFileInfo(source).absolutePath().mid(1) + "/a.mp3";
  EXPECT_EQ(FilesUnder(rig.out), QStringList{relative});
  EXPECT_GT(DecodedSeconds(rig.out + "/" + relative), 1.0);
}

TEST(ConvertFile, OverwritePoliciesOnRealOutputs) {
  struct Case {
    int Policy;
    QStringList Existing;
    QStringList Expected;
    TConvertResult Result;
    const char* Replaced;  // the file that holds the new output
  };
  // kCreateNewFile takes the first free number: Песня.mp3 and Песня(1).mp3 exist, so the output is
  // Песня(2).mp3. kSkipFile writes nothing, which is why Replaced is null.
  const Case cases[] = {
      {kCreateNewFile,
       {"Песня.mp3", "Песня(1).mp3"},
       {"Песня(1).mp3", "Песня(2).mp3", "Песня.mp3"},
       TConvertResult::Converted,
       "Песня(2).mp3"},
      {kOverwriteExisting, {"Песня.mp3"}, {"Песня.mp3"}, TConvertResult::Converted, "Песня.mp3"},
      {kSkipFile, {"Песня.mp3"}, {"Песня.mp3"}, TConvertResult::Skipped, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Policy);
    Rig rig;
    const QString source = rig.Source("ogg", "Песня.ogg");
    for (const QString& name : c.Existing)
      ASSERT_TRUE(test::WriteFile(rig.out + "/" + name, "old"));
    rig.options.OverwritePolicy = c.Policy;
    EXPECT_EQ(rig.Convert(source), c.Result);
    EXPECT_EQ(FilesUnder(rig.out), c.Expected);
    for (const QString& name : c.Expected) {
      // Every expected file except the replaced one must still hold "old"; with Replaced null, all
      // of them must.
      const bool isNew = c.Replaced && name == QString::fromUtf8(c.Replaced);
      EXPECT_EQ(ReadFile(rig.out + "/" + name) == "old", !isNew) << name.toStdString();
      if (isNew) {
        EXPECT_GT(DecodedSeconds(rig.out + "/" + name), 1.0);
      }
    }
  }
}

TEST(ConvertFile, AnOutputThatWouldBeItsOwnSourceIsNumberedAndTheSourceKept) {
  // Destination and source are the same folder and the format matches, so the output name would be
  // the source itself. Even under kOverwriteExisting, the output must take a(1) and the source
  // must stay byte for byte the same.
  for (const Output& output : {kOutputs[kFormatMp3], kOutputs[kFormatOgg], kOutputs[kFormatFlac]}) {
    SCOPED_TRACE(output.Name);
    Rig rig;
    rig.job.DestinationDir = rig.src;
    rig.options.FormatIndex = output.Format;
    rig.options.OverwritePolicy = kOverwriteExisting;
    const QString ext = QString::fromLatin1(output.Extension);
    const QString source = rig.Source(output.Extension, "a." + ext);
    const QByteArray before = ReadFile(source);
    ASSERT_EQ(rig.Convert(source), TConvertResult::Converted);
    EXPECT_EQ(FilesUnder(rig.src), QStringList({"a(1)." + ext, "a." + ext}));
    EXPECT_EQ(ReadFile(source), before);
    EXPECT_NEAR(DecodedSeconds(rig.src + "/a(1)." + ext), DecodedSeconds(source), 0.1);
  }
}

TEST(ConvertFile, CancelAfterAFewBlocksLeavesNothingButTheOldFiles) {
  for (const Output& output : kOutputs) {
    SCOPED_TRACE(output.Name);
    Rig rig;
    rig.options.FormatIndex = output.Format;
    rig.options.OverwritePolicy = kOverwriteExisting;
    rig.options.DeleteSource = true;
    const QString source = rig.Source("wav", "a.wav");
    const QString old = rig.out + "/a." + output.Extension;
    ASSERT_TRUE(test::WriteFile(old, "old output"));
    rig.view.OnEvents = [&] {
      // The cancel comes on the fourth event round; the check below expects exactly 4 × kBlockSize
      // decoded by then.
      if (rig.view.EventRounds == 4) rig.job.Cancelled = true;
    };
    EXPECT_EQ(rig.Convert(source), TConvertResult::Cancelled);
    // The old output at the target name survives the cancelled overwrite, and DeleteSource keeps
    // the source because no output was completed.
    EXPECT_EQ(FilesUnder(rig.out), QStringList{QFileInfo(old).fileName()});
    EXPECT_EQ(ReadFile(old), "old output");
    EXPECT_TRUE(QFile::exists(source));
    EXPECT_EQ(rig.job.DecodedTotal, 4 * kBlockSize);
    EXPECT_EQ(rig.view.Messages, QStringList());
  }
}

TEST(ConvertFile, AnUnreadableSourceCreatesNothing) {
  Rig rig;
  rig.options.KeepStructure = true;
  ASSERT_TRUE(test::WriteFile(rig.src + "/noise.ogg", QByteArray(5000, 'x')));
  // Junk bytes and a path that does not exist both end as NoStream with the same message.
  for (const QString& source : {rig.src + "/noise.ogg", rig.src + "/missing.flac"}) {
    rig.view.Messages.clear();
    EXPECT_EQ(rig.Convert(source), TConvertResult::NoStream);
    EXPECT_EQ(rig.view.Messages, QStringList{"Vorlind|Can't create stream from " + source});
  }
  // An unreadable source fails only that file; the run is not cancelled.
  EXPECT_FALSE(rig.job.Cancelled);
  // Even with KeepStructure on, no folder is created under the destination.
  EXPECT_FALSE(QFileInfo::exists(rig.out));
}

TEST(ConvertFile, AMissingEncoderEndsTheRun) {
  QTemporaryDir empty;
  for (const Output& output : kOutputs) {
    if (output.Format == kFormatWav) continue;  // written by the program itself
    SCOPED_TRACE(output.Name);
    // An empty program folder, so no format other than WAV can find its encoder.
    Rig rig(empty.path() + "/");
    rig.options.FormatIndex = output.Format;
    rig.options.DeleteSource = true;
    const QString source = rig.Source("ogg", "a.ogg");
    EXPECT_EQ(rig.Convert(source), TConvertResult::Failed);
    // A missing encoder cancels the whole run, unlike an encoder that starts and then fails.
    EXPECT_TRUE(rig.job.Cancelled);
    const QString encoder =
        empty.path() + "/plugins/" + QString::fromUtf8(OutputFormat(output.Format).EncoderPlugin);
    ASSERT_EQ(rig.view.Messages.size(), 1);
    EXPECT_TRUE(rig.view.Messages[0].startsWith("Error!|Can't start encoder " + encoder))
        << rig.view.Messages[0].toStdString();
    EXPECT_EQ(FilesUnder(rig.out), QStringList());
    EXPECT_TRUE(QFile::exists(source));
  }
}

TEST(ConvertFile, AFailingEncoderDropsItsOutputAndTheNextFileGoesOn) {
  for (const Output& output :
       {kOutputs[kFormatMp3], kOutputs[kFormatOpus], kOutputs[kFormatFlac], kOutputs[kFormatOgg]}) {
    SCOPED_TRACE(output.Name);
    const QString plugin = QString::fromUtf8(OutputFormat(output.Format).EncoderPlugin);
    QTemporaryDir program;
    const QString encoder = program.filePath("plugins/" + plugin);
    // It takes some input and leaves a partial output at the path it was given, then fails.
    ASSERT_TRUE(test::WriteFile(encoder,
                                "#!/bin/sh\nhead -c 30000 >/dev/null\n"
                                "for a; do last=$a; done\necho partial > \"$last\"\n"
                                "echo '" +
                                    plugin.toUtf8() + ": cannot write output' >&2\nexit 1\n"));
    // Owner read and execute are enough to run the script.
    ASSERT_TRUE(QFile::setPermissions(encoder, QFile::ReadOwner | QFile::ExeOwner));
    Rig rig(program.path() + "/");
    rig.options.FormatIndex = output.Format;
    rig.options.DeleteSource = true;
    const QString first = rig.Source("ogg", "a.ogg");
    EXPECT_EQ(rig.Convert(first), TConvertResult::Failed);
    // A failing encoder fails only this file: the run goes on.
    EXPECT_FALSE(rig.job.Cancelled);
    // The script runs as /bin/sh, so the priority step may also say "Cannot find lame".
    const QStringList errors = rig.view.Messages.filter(QRegularExpression("^Error!\\|"));
    ASSERT_EQ(errors.size(), 1) << rig.view.Messages.join("\n").toStdString();
    EXPECT_TRUE(errors[0].startsWith("Error!|Encoder failed on " + first));
    EXPECT_TRUE(errors[0].contains(plugin + ": cannot write output"));
    // The script's partial output is removed, and DeleteSource leaves the source alone because the
    // output failed.
    EXPECT_EQ(FilesUnder(rig.out), QStringList());
    EXPECT_TRUE(QFile::exists(first));

    rig.options.FormatIndex = kFormatWav;  // written by the program itself
    const QString second = rig.Source("flac", "b.flac");
    rig.options.DeleteSource = false;
    EXPECT_EQ(rig.Convert(second), TConvertResult::Converted);
    // The next file converts normally in the same converter after the failure.
    EXPECT_EQ(FilesUnder(rig.out), QStringList{"b.wav"});
  }
}

TEST(ConvertFile, DeleteSourceTrashesOnlyACompleteOutputsSource) {
  Rig rig;
  const QByteArray home = rig.dir.filePath("home").toUtf8();
  const QByteArray data = rig.dir.filePath("home/.local/share").toUtf8();
  test::ScopedEnv homeEnv("HOME", &home);
  // HOME and XDG_DATA_HOME point into the rig's folder, so deleted sources go to the freedesktop
  // trash at $XDG_DATA_HOME/Trash/files inside it.
  test::ScopedEnv dataEnv("XDG_DATA_HOME", &data);
  const QString trash = QString::fromUtf8(data) + "/Trash/files";
  rig.options.DeleteSource = true;

  // Skipped: the output was not made from it.
  const QString skipped = rig.Source("ogg", "skipped.ogg");
  ASSERT_TRUE(test::WriteFile(rig.out + "/skipped.mp3", "old"));
  rig.options.OverwritePolicy = kSkipFile;
  EXPECT_EQ(rig.Convert(skipped), TConvertResult::Skipped);
  EXPECT_TRUE(QFile::exists(skipped));

  // Cancelled: no output.
  const QString cancelled = rig.Source("wav", "cancelled.wav");
  // The cancel comes on the very first event round.
  rig.view.OnEvents = [&] { rig.job.Cancelled = true; };
  EXPECT_EQ(rig.Convert(cancelled), TConvertResult::Cancelled);
  EXPECT_TRUE(QFile::exists(cancelled));
  rig.view.OnEvents = nullptr;
  // Cleared so that the next conversion runs to its end.
  rig.job.Cancelled = false;

  // Complete: into the trash, whole.
  const QString done = rig.Source("m4a", "done.m4a");
  const QByteArray content = ReadFile(done);
  EXPECT_EQ(rig.Convert(done), TConvertResult::Converted);
  EXPECT_FALSE(QFile::exists(done));
  EXPECT_EQ(ReadFile(trash + "/done.m4a"), content);
  EXPECT_GT(DecodedSeconds(rig.out + "/done.mp3"), 1.0);
  // Only the completed conversion's source reached the trash.
  EXPECT_EQ(QDir(trash).entryList(QDir::Files), QStringList{"done.m4a"});
}

// An encoder that stops reading keeps the events flowing: Cancel ends it at once, and without a
// cancel it is ended as failed once it has shown no sign of life for the stall limit.
TEST(ConvertFile, AStalledEncoderIsCancelledOrEndedAsFailed) {
  QTemporaryDir program;
  const QString lame = program.filePath("plugins/lame");
  ASSERT_TRUE(test::WriteFile(lame, "#!/bin/sh\nexec sleep 600\n"));
  ASSERT_TRUE(QFile::setPermissions(lame, QFile::ReadOwner | QFile::ExeOwner));
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "stall limit");
    Rig rig(program.path() + "/");
    const QString source = rig.src + "/long.wav";
    QDir().mkpath(rig.src);
    ASSERT_TRUE(test::MakeTone(source, 20, {"-c:a", "pcm_s16le"}));
    const QByteArray before = ReadFile(source);
    if (cancel) {
      rig.view.OnEvents = [&] {
        // Cancelling on round 30 shows that events keep coming while the encoder takes nothing.
        if (rig.view.EventRounds == 30) rig.job.Cancelled = true;
      };
    } else {
      // The message below reports this limit as "1 seconds", so it is in milliseconds and shown
      // rounded down to whole seconds.
      rig.audio.SetStallLimit(1500);
    }
    EXPECT_EQ(rig.Convert(source), cancel ? TConvertResult::Cancelled : TConvertResult::Failed);
    // Even without a cancel, at least 10 event rounds pass before the stall limit ends the
    // encoder.
    EXPECT_GE(rig.view.EventRounds, cancel ? 30 : 10);
    const QStringList errors = rig.view.Messages.filter(QRegularExpression("^Error!\\|"));
    if (cancel) {
      EXPECT_EQ(errors, QStringList());
    } else {
      ASSERT_EQ(errors.size(), 1);
      EXPECT_TRUE(errors[0].startsWith("Error!|Encoder failed on " + source +
                                       "\n\nThe encoder "
                                       "took no input and wrote nothing for 1 seconds"))
          << errors[0].toStdString();
      // A stall ends only this file as failed, not the whole run.
      EXPECT_FALSE(rig.job.Cancelled);
    }
    EXPECT_EQ(FilesUnder(rig.out), QStringList());
    // Neither outcome touches the source.
    EXPECT_EQ(ReadFile(source), before);
  }
}

}  // namespace
}  // namespace vorlind
