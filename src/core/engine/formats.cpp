#include "core/engine/formats.h"

#include <QDir>
#include <array>
#include <vector>

namespace vorlind {
namespace {

// The tables keep their columns: one row a line reads better than one value a line.
// clang-format off
const std::array<TOutputFormat, kFormatCount> kFormats = {{
    {".aac  (Advanced Audio Coding)", ".aac\" -", ".aac", "faac", "plugins/faac ", kFlagsEncoderProgram},
    {".m4a (Advanced Audio Coding)", ".m4a\" -", ".m4a", "faac", "plugins/faac -w -s ", kFlagsEncoderProgram},
    {".mp3 (MPEG-1 Audio Layer 3)", ".mp3", ".mp3", "lame", "plugins/lame ", kFlagsEncoderProgram},
    {".wav (Microsoft Wave)", ".wav", ".wav", "", "", kFlagsWriteWav},
    // The fixed options of these three come after the program in their command heads. A WAV
    // header fed through a pipe carries no true sizes, so each reads to the end of its input;
    // the tags go in afterwards, so no room is reserved for them.
    {".opus (Opus)", ".opus", ".opus", "opusenc", "plugins/opusenc --quiet --ignorelength --padding 0 ", kFlagsEncoderProgram},
    {".flac (Free Lossless Audio Codec)", ".flac", ".flac", "flac", "plugins/flac --silent --ignore-chunk-sizes --no-padding ", kFlagsEncoderProgram},
    {".ogg (Ogg Vorbis)", ".ogg", ".ogg", "oggenc", "plugins/oggenc --quiet --ignorelength ", kFlagsEncoderProgram},
}};

struct Preset {
  const char* Label;
  const char* Fragment;
};
using PresetTable = std::vector<Preset>;

const PresetTable kAacNormal = {{"Normal", "-q 75"}, {"Good", "-q 90"}, {"Extreme", "-q 128"}};

const PresetTable kAacExpanded = {
    {"Near CD Quality", "-b 112"},       {"CD Quality", "-b 128"},
    {"VBR Quality 300 (Highest)", "-q 300"}, {"VBR Quality 275", "-q 275"},
    {"VBR Quality 250", "-q 250"},       {"VBR Quality 225", "-q 225"},
    {"VBR Quality 200", "-q 200"},       {"VBR Quality 175", "-q 175"},
    {"VBR Quality 150", "-q 150"},       {"VBR Quality 125", "-q 125"},
    {"VBR Quality 100", "-q 100"},       {"VBR Quality 75 (Lowest)", "-q 75"},
    {"ABR - 152 kbit/s", "-b 152"},      {"ABR - 144 kbit/s", "-b 144"},
    {"ABR - 128 kbit/s", "-b 128"},      {"ABR - 112 kbit/s", "-b 112"},
    {"ABR - 96 kbit/s", "-b 96"},        {"ABR - 80 kbit/s", "-b 80"},
    {"ABR - 64 kbit/s", "-b 64"},
};

const PresetTable kMp3Normal = {{"Normal", " -V 5 --vbr-new -B 320 -"},
                                {"Good", " -V 4 --vbr-new -B 320 -"},
                                {"Extreme", " -V 2 --vbr-new -B 320 -"}};

const PresetTable kMp3Expanded = {
    {"Near CD Quality", " -b 128 --cbr -"},
    {"CD Quality", " -b 192 --cbr -"},
    {"320kbit/s", " -b 320 --cbr -"},
    {"256kbit/s", " -b 256 --cbr -"},
    {"192kbit/s", " -b 192 --cbr -"},
    {"160kbit/s", " -b 160 --cbr -"},
    {"128kbit/s", " -b 128 --cbr -"},
    {"96kbit/s", " -b 96 --cbr -"},
    {"80kbit/s", " -b 80 --cbr -"},
    {"64kbit/s", " -b 64 --cbr -"},
    {"VBR Quality Level 0 (Highest)", " -V 0 --vbr-new -B 320 -"},
    {"VBR Quality Level 1", " -V 1 --vbr-new -B 320 -"},
    {"VBR Quality Level 2", " -V 2 --vbr-new -B 320 -"},
    {"VBR Quality Level 3", " -V 3 --vbr-new -B 320 -"},
    {"VBR Quality Level 4", " -V 4 --vbr-new -B 320 -"},
    {"VBR Quality Level 5", " -V 5 --vbr-new -B 320 -"},
    {"VBR Quality Level 6", " -V 6 --vbr-new -B 320 -"},
    {"VBR Quality Level 7", " -V 7 --vbr-new -B 320 -"},
    {"VBR Quality Level 8", " -V 8 --vbr-new -B 320 -"},
    {"VBR Quality Level 9 (Lowest)", " -V 9 --vbr-new -B 320 -"},
    {"ABR - 128 kbit/s", " --abr 128 -"},
    {"ABR - 160 kbit/s", " --abr 160 -"},
    {"ABR - 192 kbit/s", " --abr 192 -"},
    {"ABR - 224 kbit/s", " --abr 224 -"},
    {"ABR - 256 kbit/s", " --abr 256 -"},
    {"ABR - 320 kbit/s", " --abr 320 -"},
    {"Preset:Medium", " --preset medium -"},
    {"Preset:Standard", " --preset standard -"},
    {"Preset:Fast Standard", " --preset fast standard -"},
    {"Preset:Extreme", " --preset extreme -"},
    {"Preset:Fast Extreme", " --preset fast extreme -"},
    {"Preset:Insane", " --preset insane -"},
    // LAME 3.100 refuses "--preset fast insane" and writes nothing; the label names R3Mix.
    {"Preset:R3Mix", " --r3mix -"},
};

const PresetTable kOpusNormal = {{"Normal", "--vbr --bitrate 96"},
                                 {"Good", "--vbr --bitrate 128"},
                                 {"Extreme", "--vbr --bitrate 192"}};

const PresetTable kOpusExpanded = {
    {"VBR - 256 kbit/s", "--vbr --bitrate 256"}, {"VBR - 224 kbit/s", "--vbr --bitrate 224"},
    {"VBR - 192 kbit/s", "--vbr --bitrate 192"}, {"VBR - 160 kbit/s", "--vbr --bitrate 160"},
    {"VBR - 128 kbit/s", "--vbr --bitrate 128"}, {"VBR - 112 kbit/s", "--vbr --bitrate 112"},
    {"VBR - 96 kbit/s", "--vbr --bitrate 96"},   {"VBR - 80 kbit/s", "--vbr --bitrate 80"},
    {"VBR - 64 kbit/s", "--vbr --bitrate 64"},   {"VBR - 48 kbit/s", "--vbr --bitrate 48"},
    {"VBR - 32 kbit/s", "--vbr --bitrate 32"},
};

// Lossless: the levels trade encoding time for size, never sound. "Fast" stands where the lossy
// formats have "Good", so position 0 stays the usual choice.
const PresetTable kFlacNormal = {{"Normal", "-5"}, {"Extreme", "-8"}, {"Fast", "-0"}};

const PresetTable kFlacExpanded = {
    {"Level 8 (Smallest)", "-8"}, {"Level 7", "-7"}, {"Level 6", "-6"},
    {"Level 5 (Default)", "-5"},  {"Level 4", "-4"}, {"Level 3", "-3"},
    {"Level 2", "-2"},            {"Level 1", "-1"}, {"Level 0 (Fastest)", "-0"},
};

const PresetTable kVorbisNormal = {{"Normal", "-q 3"}, {"Good", "-q 5"}, {"Extreme", "-q 7"}};

const PresetTable kVorbisExpanded = {
    {"VBR Quality 10 (Highest)", "-q 10"}, {"VBR Quality 9", "-q 9"}, {"VBR Quality 8", "-q 8"},
    {"VBR Quality 7", "-q 7"},             {"VBR Quality 6", "-q 6"}, {"VBR Quality 5", "-q 5"},
    {"VBR Quality 4", "-q 4"},             {"VBR Quality 3", "-q 3"}, {"VBR Quality 2", "-q 2"},
    {"VBR Quality 1", "-q 1"},             {"VBR Quality 0", "-q 0"},
    {"VBR Quality -1 (Lowest)", "-q -1"},
};
// clang-format on

const PresetTable kWav = {{"Uncompressed Wave PCM", ""}};

// What libavcodec's AAC encoder takes up to 48 kHz: higher rates are valid AAC, but few players
// decode them. LAME takes the MPEG rates only and would pick its own for any other.
const QList<int> kAacRates = {7350, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
const QList<int> kMp3Rates = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// Opus codes at 48 kHz whatever it is given; we resample, so that its own resampler never runs.
const QList<int> kOpusRates = {48000};
// libvorbis takes the usual rates up to 192 kHz and refuses some beyond (384 kHz); an unusual
// rate goes up to the next usual one.
const QList<int> kVorbisRates = {8000,  11025, 12000, 16000, 22050, 24000,  32000,
                                 44100, 48000, 64000, 88200, 96000, 176400, 192000};
// What Opus, Vorbis and FLAC define a channel order for; more are mixed down to stereo.
constexpr int kXiphMaxChannels = 8;

enum class RateFamily { Unusual, Of44100, Of48000 };

// 48 kHz and its fractions and multiples (8000, 32000, 96000, ...) are all multiples of 4000;
// 44.1 kHz and its own (7350, 11025, 88200, ...) are multiples of 3675.
RateFamily FamilyOf(int rate) {
  if (rate % 4000 == 0) return RateFamily::Of48000;
  if (rate % 3675 == 0) return RateFamily::Of44100;
  return RateFamily::Unusual;
}

const PresetTable* Presets(int formatIndex, bool expandedView) {
  switch (formatIndex) {
    case kFormatAac:
    case kFormatM4a:
      return expandedView ? &kAacExpanded : &kAacNormal;
    case kFormatMp3:
      return expandedView ? &kMp3Expanded : &kMp3Normal;
    case kFormatWav:
      return &kWav;
    case kFormatOpus:
      return expandedView ? &kOpusExpanded : &kOpusNormal;
    case kFormatFlac:
      return expandedView ? &kFlacExpanded : &kFlacNormal;
    case kFormatOgg:
      return expandedView ? &kVorbisExpanded : &kVorbisNormal;
    default:
      return nullptr;
  }
}

// The folder part of a path without its trailing separator, except that the root keeps it.
QString FolderPart(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QString();
  if (slash == 0) return QStringLiteral("/");
  return path.left(slash);
}

QString NameUpToLastDot(const QString& path) {
  QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

}  // namespace

const TOutputFormat& OutputFormat(int index) { return kFormats.at(static_cast<size_t>(index)); }

bool IsValidFormat(int index) { return index >= 0 && index < kFormatCount; }

QStringList FormatItems() {
  QStringList items;
  for (const auto& format : kFormats) items << QString::fromUtf8(format.ItemText);
  return items;
}

QStringList PresetLabels(int formatIndex, bool expandedView) {
  QStringList labels;
  if (const PresetTable* table = Presets(formatIndex, expandedView)) {
    for (const auto& preset : *table) labels << QString::fromUtf8(preset.Label);
  }
  return labels;
}

QString PresetFragment(int formatIndex, int presetIndex, bool expandedView) {
  const PresetTable* table = Presets(formatIndex, expandedView);
  if (!table || presetIndex < 0 || presetIndex >= static_cast<int>(table->size())) return {};
  return QString::fromUtf8((*table)[static_cast<size_t>(presetIndex)].Fragment);
}

QString EncoderExeNameFor(int formatIndex, const QString& ownExecutableName) {
  if (!IsValidFormat(formatIndex)) return {};
  const TOutputFormat& format = OutputFormat(formatIndex);
  return *format.EncoderPlugin ? QString::fromUtf8(format.EncoderPlugin) : ownExecutableName;
}

EncoderCommand BuildEncoderCommand(int formatIndex, int presetIndex, bool expandedView,
                                   const QString& workPath, const QString& programFolder) {
  EncoderCommand command;
  if (!IsValidFormat(formatIndex)) return command;
  const TOutputFormat& format = OutputFormat(formatIndex);
  const QString fragment = PresetFragment(formatIndex, presetIndex, expandedView);
  const QString folder = FolderPart(workPath);
  const QString stem = NameUpToLastDot(workPath);
  const QString suffix = QString::fromUtf8(format.NameSuffix);
  const QString joinedName = folder + QLatin1Char('/') + stem;

  // The encoder gets an absolute path, so that no file name can be read as an option.
  command.OutputPath = QDir::cleanPath(QDir::current().absoluteFilePath(joinedName + suffix));
  command.Flags = format.Flags;

  const QStringList fragmentArgs = fragment.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  switch (formatIndex) {
    case kFormatAac:
    case kFormatM4a: {
      command.Text = programFolder + QString::fromUtf8(format.CommandHead) + fragment +
                     QStringLiteral(" -o") + QStringLiteral(" \"") + joinedName +
                     QString::fromUtf8(format.ExtensionText);
      if (formatIndex == kFormatM4a)
        command.Arguments << QStringLiteral("-w") << QStringLiteral("-s");
      command.Arguments << fragmentArgs << QStringLiteral("-o") << command.OutputPath
                        << QStringLiteral("-");
      command.SampleRates = kAacRates;
      break;
    }
    case kFormatMp3: {
      command.Text = programFolder + QString::fromUtf8(format.CommandHead) + fragment +
                     QStringLiteral(" \"") + joinedName + suffix + QLatin1Char('"');
      command.Arguments << fragmentArgs;
      // LAME always reads the decoded audio from its standard input, even when no preset
      // position is selected and the fragment (which carries the "-") is empty.
      if (!command.Arguments.contains(QStringLiteral("-")))
        command.Arguments << QStringLiteral("-");
      command.Arguments << command.OutputPath;
      command.MaxChannels = 2;  // LAME refuses surround input
      command.SampleRates = kMp3Rates;
      break;
    }
    case kFormatWav:
      command.Text = joinedName + suffix;
      command.Arguments << command.OutputPath;
      return command;
    case kFormatOpus:
    case kFormatFlac:
    case kFormatOgg: {
      const QString head = QString::fromUtf8(format.CommandHead);
      command.Text = programFolder + head + fragment;
      // The head's options, without the program that leads it.
      command.Arguments << head.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1) << fragmentArgs;
      if (formatIndex == kFormatOpus) {
        // opusenc names its input, then its output.
        command.Text += QStringLiteral(" - \"") + joinedName + suffix + QLatin1Char('"');
        command.Arguments << QStringLiteral("-") << command.OutputPath;
        command.SampleRates = kOpusRates;
      } else {
        command.Text += QStringLiteral(" -o \"") + joinedName + suffix + QStringLiteral("\" -");
        command.Arguments << QStringLiteral("-o") << command.OutputPath << QStringLiteral("-");
        if (formatIndex == kFormatOgg) command.SampleRates = kVorbisRates;
      }
      // 32-bit FLAC is too new for most decoders (FFmpeg 5 among them): 24 bits at most.
      if (formatIndex == kFormatFlac) command.MaxBits = 24;
      command.MaxChannels = kXiphMaxChannels;
      break;
    }
  }
  command.Program =
      programFolder + QStringLiteral("plugins/") + QString::fromUtf8(format.EncoderPlugin);
  return command;
}

int EncoderRateFor(int sourceRate, const QList<int>& rates) {
  if (rates.isEmpty() || rates.contains(sourceRate)) return sourceRate;
  const RateFamily family = FamilyOf(sourceRate);
  auto sameFamily = [&](int rate) {
    return family == RateFamily::Unusual || FamilyOf(rate) == family;
  };
  if (sourceRate < rates.last()) {
    for (int rate : rates)
      if (rate >= sourceRate && sameFamily(rate)) return rate;
  }
  // Above every taken rate: the highest of the source's family, a simple ratio away.
  for (auto it = rates.crbegin(); it != rates.crend(); ++it)
    if (sameFamily(*it)) return *it;
  return rates.last();
}

}  // namespace vorlind
