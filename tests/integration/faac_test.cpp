#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "backends/ffmpeg/wav_writer.h"
#include "support/fixtures.h"

namespace vorlind {
namespace {

QString Faac() { return test::ProgramFolder() + "plugins/faac"; }

struct FaacRun {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// Runs faac with input on a pipe (not seekable), as the encoder feed does.
FaacRun RunFaac(const QStringList& arguments, const QByteArray& input = {}) {
  QProcess process;
  process.start(Faac(), arguments);
  FaacRun run;
  if (!process.waitForStarted()) return run;
  process.write(input);
  process.closeWriteChannel();
  process.waitForFinished(120000);
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

// Raw s16 PCM of a tone, made by the ffmpeg tool.
QByteArray TonePcm(double seconds, int rate, int channels) {
  QProcess process;
  process.start("ffmpeg",
                {"-v", "error", "-f", "lavfi", "-i",
                 QString("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(seconds),
                 "-ac", QString::number(channels), "-f", "s16le", "-"});
  process.waitForFinished(60000);
  return process.readAllStandardOutput();
}

// A WAV stream as the encoder feed sends it: sizes of 0xFFFFFFFF, then the samples.
QByteArray StreamedWav(double seconds, int rate, int channels) {
  return WavWriter::Header(rate, channels, 0, WavWriter::kUnknownSize) +
         TonePcm(seconds, rate, channels);
}

QStringList FilesIn(const QTemporaryDir& dir) {
  return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
}

double DecodedSeconds(const QString& path, int rate, int channels) {
  return double(test::DecodedBytes(path)) / (2.0 * rate * channels);
}

QString ProbeField(const QString& path, const QString& entries) {
  QString out;
  test::RunProgram(
      "ffprobe", {"-v", "error", "-show_entries", entries, "-of", "default=nw=1:nk=1", path}, &out);
  return out.trimmed();
}

TEST(FaacTest, HelpSaysWhatItIsAndHowQualityMapsToBitrate) {
  const FaacRun run = RunFaac({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.contains("AAC"));
  EXPECT_TRUE(run.out.contains("-q N"));
  EXPECT_TRUE(run.out.contains("100 = 128 kbit/s"));
}

struct BadCase {
  const char* name;
  QStringList arguments;  // OUT stands for the output path
  QByteArray input;
};

class FaacBadTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(FaacBadTest, FailsWithOneLineAndLeavesNoOutput) {
  const BadCase& c = GetParam();
  QTemporaryDir dir;
  QStringList arguments = c.arguments;
  for (QString& argument : arguments) argument.replace("OUT", dir.filePath("out.m4a"));
  const FaacRun run = RunFaac(arguments, c.input);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.startsWith("faac: ")) << run.err.toStdString();
  EXPECT_TRUE(FilesIn(dir).isEmpty()) << FilesIn(dir).join(", ").toStdString();
}

QByteArray Wav(int tag, int channels, int bits) {
  QByteArray header = WavWriter::Header(44100, channels, 0, WavWriter::kUnknownSize);
  header[20] = char(tag);
  header[34] = char(bits);
  return header + QByteArray(4096, '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaacBadTest,
    ::testing::Values(
        BadCase{"QualityTooLow", {"-q", "9", "-o", "OUT", "-"}, StreamedWav(0.2, 44100, 2)},
        BadCase{"QualityTooHigh", {"-q", "501", "-o", "OUT", "-"}, StreamedWav(0.2, 44100, 2)},
        BadCase{"QualityNotANumber", {"-q", "high", "-o", "OUT", "-"}, {}},
        BadCase{"BitrateZero", {"-b", "0", "-o", "OUT", "-"}, {}},
        BadCase{"UnknownOption", {"-x", "-o", "OUT", "-"}, {}},
        BadCase{"OutputWithoutName", {"-o"}, {}}, BadCase{"NoInput", {"-o", "OUT"}, {}},
        BadCase{"TwoInputs", {"-o", "OUT", "-", "-"}, {}}, BadCase{"StdinWithoutOutput", {"-"}, {}},
        BadCase{"MissingInputFile", {"-o", "OUT", "/nonexistent/in.wav"}, {}},
        BadCase{"EmptyInput", {"-w", "-s", "-o", "OUT", "-"}, {}},
        BadCase{"NotAWav", {"-o", "OUT", "-"}, "ID3 this is an mp3, honestly\n"},
        BadCase{"HeaderOnlyHalf", {"-o", "OUT", "-"}, WavWriter::Header(44100, 2, 0, 100).left(30)},
        BadCase{"MuLaw", {"-o", "OUT", "-"}, Wav(7, 2, 8)},
        BadCase{"TwelveBits", {"-o", "OUT", "-"}, Wav(1, 2, 12)},
        BadCase{"SevenChannels", {"-o", "OUT", "-"}, Wav(1, 7, 16)}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

struct GoodCase {
  const char* name;
  QStringList options;
  const char* extension;
  int rate;
  int channels;
  bool mp4;
};

class FaacEncodeTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(FaacEncodeTest, EncodesAStreamOfUnknownLengthFromAPipe) {
  const GoodCase& c = GetParam();
  QTemporaryDir dir;
  const QString out = dir.filePath(QString("out.") + c.extension);
  const FaacRun run =
      RunFaac(c.options + QStringList{"-o", out, "-"}, StreamedWav(2.0, c.rate, c.channels));
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(FilesIn(dir), QStringList{QFileInfo(out).fileName()});
  EXPECT_NEAR(DecodedSeconds(out, c.rate, c.channels), 2.0, 0.05);
  const QString container = ProbeField(out, "format=format_name");
  EXPECT_EQ(container.contains("mp4"), c.mp4) << container.toStdString();
  EXPECT_EQ(ProbeField(out, "stream=codec_name"), "aac");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaacEncodeTest,
    ::testing::Values(GoodCase{"Adts", {"-q", "75"}, "aac", 44100, 2, false},
                      GoodCase{"Mp4", {"-w", "-q", "75"}, "m4a", 44100, 2, true},
                      GoodCase{"Mp4IndexFirst", {"-w", "-s", "-q", "128"}, "m4a", 48000, 2, true},
                      GoodCase{"Mp4Mono", {"-w", "-s", "-b", "64"}, "m4a", 22050, 1, true},
                      GoodCase{"Mp4SixChannels", {"-w", "-s", "-q", "100"}, "m4a", 48000, 6, true},
                      GoodCase{"AdtsQualityGlued", {"-q90"}, "aac", 44100, 2, false}),
    [](const ::testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.name); });

TEST(FaacTest, IndexFirstPutsTheMovieAtomBeforeTheData) {
  QTemporaryDir dir;
  const QByteArray input = StreamedWav(1.0, 44100, 2);
  for (bool indexFirst : {false, true}) {
    const QString out = dir.filePath(indexFirst ? "first.m4a" : "last.m4a");
    QStringList arguments = {"-w", "-o", out, "-"};
    if (indexFirst) arguments.prepend("-s");
    ASSERT_EQ(RunFaac(arguments, input).exitCode, 0);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.indexOf("moov") < bytes.indexOf("mdat"), indexFirst);
  }
}

TEST(FaacTest, ReadsAWavFileOfKnownSizeByPathAndFromAPipe) {
  QTemporaryDir dir;
  const QString source = dir.filePath("source.wav");
  ASSERT_TRUE(test::MakeTone(source, 1.5, {"-c:a", "pcm_s24le"}, 44100, 2));
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray wav = file.readAll();
  // Trailing junk after a data chunk of known size is not audio.
  const FaacRun piped =
      RunFaac({"-w", "-o", dir.filePath("piped.m4a"), "-"}, wav + QByteArray(8192, 'x'));
  EXPECT_EQ(piped.exitCode, 0) << piped.err.toStdString();
  const FaacRun byPath = RunFaac({"-w", "-o", dir.filePath("path.m4a"), source});
  EXPECT_EQ(byPath.exitCode, 0) << byPath.err.toStdString();
  for (const char* name : {"piped.m4a", "path.m4a"})
    EXPECT_NEAR(DecodedSeconds(dir.filePath(name), 44100, 2), 1.5, 0.05) << name;
}

TEST(FaacTest, QualityMapsMonotonicallyToBitrate) {
  QTemporaryDir dir;
  const QByteArray input = StreamedWav(4.0, 44100, 2);
  double previous = 0;
  for (int quality : {30, 75, 100, 200}) {
    const QString out = dir.filePath(QString("q%1.m4a").arg(quality));
    ASSERT_EQ(RunFaac({"-w", "-q", QString::number(quality), "-o", out, "-"}, input).exitCode, 0);
    const double bitrate = ProbeField(out, "stream=bit_rate").toDouble();
    EXPECT_GT(bitrate, previous) << quality;
    if (quality == 100) {
      EXPECT_NEAR(bitrate, 128000, 128000 * 0.2);
    }
    previous = bitrate;
  }
  const QString out = dir.filePath("b64.m4a");
  ASSERT_EQ(RunFaac({"-w", "-b", "64", "-o", out, "-"}, input).exitCode, 0);
  EXPECT_NEAR(ProbeField(out, "stream=bit_rate").toDouble(), 64000, 64000 * 0.2);
}

TEST(FaacTest, EndedMidStreamLeavesNothingBehind) {
  QTemporaryDir dir;
  const QString out = dir.filePath("out.m4a");
  QProcess process;
  process.start(Faac(), {"-w", "-s", "-q", "75", "-o", out, "-"});
  ASSERT_TRUE(process.waitForStarted());
  process.write(StreamedWav(2.0, 44100, 2));
  process.waitForBytesWritten();
  // Wait until faac has created its temporary file, then end it with the input still open.
  for (int i = 0; i < 100 && FilesIn(dir).isEmpty(); ++i) process.waitForFinished(50);
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(10000));
  EXPECT_NE(process.exitCode(), 0);
  EXPECT_TRUE(FilesIn(dir).isEmpty()) << FilesIn(dir).join(", ").toStdString();
}

}  // namespace
}  // namespace vorlind
