// Sources at rates the encoders refuse and at depths beyond 16 bits, converted to every format
// through the real converter, audio layer, encoders and trash.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <tuple>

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

namespace vorlind {
namespace {

// Long enough that raw ADTS's priming and last-frame padding (up to 2048 samples, 93 ms at
// 22050 Hz) stay within 1 %.
constexpr int kSeconds = 10;

struct Source {
  const char* Name;
  const char* File;
  QStringList CodecArgs;
  int Rate;
  int Channels;
  int Bits;     // what a WAV copy keeps
  int AacRate;  // what AAC and M4A are encoded at
  int Mp3Rate;
  int VorbisRate;
  int FlacBits;  // what a FLAC copy keeps: 24 bits at most
};

// clang-format off
const Source kSources[] = {
    {"Flac24At96k", "a.flac", {"-c:a", "flac", "-sample_fmt", "s32"}, 96000, 2, 24, 48000, 48000, 96000, 24},
    {"FlacAt192k", "b.flac", {"-c:a", "flac", "-sample_fmt", "s16"}, 192000, 2, 16, 48000, 48000, 192000, 16},
    {"WavAt88k2", "c.wav", {"-c:a", "pcm_s16le"}, 88200, 2, 16, 44100, 44100, 88200, 16},
    {"WavAt37k8", "d.wav", {"-c:a", "pcm_s16le"}, 37800, 2, 16, 44100, 44100, 44100, 16},
    {"Wav24SixChannelsAt96k", "e.wav", {"-c:a", "pcm_s24le"}, 96000, 6, 24, 48000, 48000, 96000, 24},
    {"Wav32MonoAt18k9", "f.wav", {"-c:a", "pcm_s32le"}, 18900, 1, 32, 22050, 22050, 22050, 24},
};
// clang-format on

struct Output {
  const char* Name;
  int Format;
};

const Output kOutputs[] = {{"Aac", kFormatAac}, {"M4a", kFormatM4a},   {"Mp3", kFormatMp3},
                           {"Wav", kFormatWav}, {"Opus", kFormatOpus}, {"Flac", kFormatFlac},
                           {"Ogg", kFormatOgg}};

// Sources made once for the whole program: a tone per channel in double precision, so that a
// deep source has something in its low bits.
QString Fixture(const Source& source) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(source.File);
  if (QFile::exists(path)) return path;
  QStringList tones;
  for (int channel = 0; channel < source.Channels; ++channel)
    tones << QStringLiteral("0.3*sin(2*PI*%1*t)").arg(331 + 97 * channel);
  const QString tone =
      QStringLiteral("aevalsrc=%1:s=%2:d=%3").arg(tones.join('|')).arg(source.Rate).arg(kSeconds);
  QStringList args = {"-v", "error", "-f", "lavfi", "-i", tone};
  args << source.CodecArgs << path;
  EXPECT_EQ(test::RunProgram("ffmpeg", args), 0) << path.toStdString();
  return path;
}

// "codec rate channels" of the first audio stream, as ffprobe reports them.
QString Probe(const QString& path) {
  QString out;
  test::RunProgram("ffprobe",
                   {"-v", "error", "-select_streams", "a:0", "-show_entries",
                    "stream=codec_name,sample_rate,channels", "-of", "default=nw=1:nk=1", path},
                   &out);
  return out.trimmed().replace('\n', ' ');
}

// The decoded samples of a file at a depth, as ffmpeg gives them.
QByteArray Pcm(const QString& path, int bits) {
  QProcess process;
  process.start("ffmpeg",
                {"-v", "error", "-i", path, "-f", QStringLiteral("s%1le").arg(bits), "-"});
  process.waitForFinished(120000);
  return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

void PrintTo(const Source& source, std::ostream* out) { *out << source.Name; }
void PrintTo(const Output& output, std::ostream* out) { *out << output.Name; }

using Case = std::tuple<Source, Output>;

class ConvertRatesTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConvertRatesTest, EveryFormatTakesTheSourceAtARateItAcceptsAndLosslessKeepsItsDepth) {
  const auto& [source, output] = GetParam();
  QTemporaryDir dir;
  const QByteArray home = dir.filePath("home").toUtf8();
  const QByteArray data = dir.filePath("home/.local/share").toUtf8();
  test::ScopedEnv homeEnv("HOME", &home);
  test::ScopedEnv dataEnv("XDG_DATA_HOME", &data);

  const QString path = dir.filePath(QStringLiteral("src/") + source.File);
  ASSERT_TRUE(QDir().mkpath(dir.filePath("src")));
  ASSERT_TRUE(QFile::copy(Fixture(source), path));

  TJobState job;
  job.DestinationDir = dir.filePath("out");
  FfmpegAudioLibrary audio;
  TaglibTagStore store;
  TTagTransfer tags{store};
  ProcessPriority processes;
  DesktopSession system;
  test::RecordingView view;
  TConverter converter(job, TConverter::Services{audio, tags, processes, system}, view,
                       test::ProgramFolder(), RunningProgramFileName());
  TRunOptions options;
  options.Convert = true;
  options.Shuffle = false;
  options.FormatIndex = output.Format;
  // The output's decoded length is then checked against the source's before it goes.
  options.DeleteSource = true;

  ASSERT_EQ(converter.ConvertFile(path, options), TConvertResult::Converted)
      << view.Messages.join('\n').toStdString();
  EXPECT_EQ(view.Messages, QStringList());
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(QFile::exists(QString::fromUtf8(data) + "/Trash/files/" + source.File));
  // Progress counts the source's 16-bit bytes, whatever the output.
  EXPECT_EQ(job.DecodedTotal, qint64(kSeconds) * source.Rate * source.Channels * 2);

  const QString suffix = QString::fromUtf8(OutputFormat(output.Format).NameSuffix);
  const QString result =
      job.DestinationDir + "/" + QFileInfo(source.File).completeBaseName() + suffix;
  int rate = source.Rate;
  int channels = source.Channels;
  QString codec = "aac";
  switch (output.Format) {
    case kFormatAac:
    case kFormatM4a:
      rate = source.AacRate;
      break;
    case kFormatMp3:
      rate = source.Mp3Rate;
      channels = std::min(channels, 2);
      codec = "mp3";
      break;
    case kFormatOpus:
      rate = 48000;
      codec = "opus";
      break;
    case kFormatOgg:
      rate = source.VorbisRate;
      codec = "vorbis";
      break;
    case kFormatFlac:
      codec = "flac";
      break;
    default:
      codec = QStringLiteral("pcm_s%1le").arg(source.Bits);
  }
  EXPECT_EQ(Probe(result), QStringLiteral("%1 %2 %3").arg(codec).arg(rate).arg(channels));
  const double seconds = double(test::DecodedBytes(result)) / (2.0 * channels * rate);
  EXPECT_NEAR(seconds, kSeconds, kSeconds * 0.01);
  if (output.Format == kFormatWav || output.Format == kFormatFlac) {
    // Sample for sample the source, at its own depth (for FLAC, its top 24 bits at most).
    const int bits = output.Format == kFormatWav ? source.Bits : source.FlacBits;
    const QByteArray samples = Pcm(Fixture(source), bits);
    EXPECT_FALSE(samples.isEmpty());
    EXPECT_TRUE(Pcm(result, bits) == samples);
  }
  if (output.Format == kFormatFlac) {
    QString bits;
    test::RunProgram("ffprobe",
                     {"-v", "error", "-select_streams", "a:0", "-show_entries",
                      "stream=bits_per_raw_sample", "-of", "default=nw=1:nk=1", result},
                     &bits);
    EXPECT_EQ(bits.trimmed().toInt(), source.FlacBits);
  }
}

INSTANTIATE_TEST_SUITE_P(SourcesByFormats, ConvertRatesTest,
                         ::testing::Combine(::testing::ValuesIn(kSources),
                                            ::testing::ValuesIn(kOutputs)),
                         [](const ::testing::TestParamInfo<Case>& test) {
                           return std::string(std::get<0>(test.param).Name) +
                                  std::get<1>(test.param).Name;
                         });

}  // namespace
}  // namespace vorlind
