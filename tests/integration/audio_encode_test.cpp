/*
 * Drives real encoders through FfmpegAudioLibrary the way a conversion does: open a stream, attach
 * an encoder with StartEncoder, read blocks until the stream is no longer active, then call
 * StopEncoder and Free. Each output is checked by decoding it back and comparing its length with
 * the generated source tone. After each run the tests also check that no child process and no
 * stray work file is left. Other cases attach shell programs in place of encoders, to capture
 * exactly what the encoder is fed, to see how a failure and its standard error come back in
 * EncoderResult, and to check that a cancel or a Free ends the encoder. The last cases check that
 * a slow encoder holds the reader back instead of letting memory or wake-ups grow.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <vector>

#include "backends/ffmpeg/ffmpeg_audio_library.h"
#include "core/engine/formats.h"
#include "support/fixtures.h"

namespace vorlind {
namespace {

// Bytes asked of Read per call; Pump and the tests that read by hand all use this block size,
// 10000 bytes.
constexpr qint64 kBlock = 10000;

// The pump loop of a conversion: every block goes through the encoder attached to the stream.
EncoderResult Pump(AudioLibrary& audio, StreamHandle stream) {
  // One buffer is reused for every block and its contents are thrown away: what matters is that
  // each Read passes the decoded block on to the encoder attached to the stream.
  std::vector<char> buffer(kBlock);
  while (audio.IsActive(stream)) audio.Read(stream, buffer.data(), kBlock);
  // StopEncoder comes after the loop, so the encoder has been handed every block before its exit
  // status and error text are collected into the result.
  return audio.StopEncoder(stream);
}

// Child processes of this test program, zombies included.
QStringList ChildProcesses() {
  // Each entry is formatted as "pid state", for example "1234 Z" for an exited child that has not
  // been reaped.
  QStringList children;
  const QString self = QString::number(::getpid());
  // Every numeric folder in /proc is a process; the scan keeps those whose parent pid is this
  // program's pid. A zombie still has a stat file, so children that were never waited for are
  // caught as well.
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat("/proc/" + pid + "/stat");
    // A process can exit between the listing and the open; its entry is then skipped.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    // pid (comm) state ppid ...: comm may hold blanks, so split after its closing parenthesis.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // After the cut, fields[0] is the state and fields[1] the parent pid. For example, "1234 (lame
    // enc) Z 999 ..." gives "Z" and "999", and if self is "999" then "1234 Z" is recorded.
    if (fields.size() > 1 && fields[1] == self.toUtf8()) children << pid + " " + fields[0];
  }
  return children;
}

// Turns a decoded byte count into seconds at two bytes per sample. For example, 529200 bytes at
// 44100 Hz stereo give 529200 / (2·2·44100) = 3.0 s. A failed decode, which gives a negative
// count, becomes -1, and no expected length matches that.
double DecodedSeconds(const QString& path, int rate, int channels) {
  const qint64 bytes = test::DecodedBytes(path);
  return bytes < 0 ? -1 : double(bytes) / (2.0 * channels * rate);
}

// One encoder setup: format, preset and expanded are passed to BuildEncoderCommand, rate and
// channels shape the source tone and the expected decode, and name becomes the test's name.
struct OutputCase {
  const char* name;
  int format;
  int preset;
  bool expanded;
  int rate;
  int channels;
};

// Makes gtest print a case by its name in failure output instead of dumping the struct's bytes.
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class EncodeFormatTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(EncodeFormatTest, ProducesAnOutputAsLongAsTheSource) {
  const OutputCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath("source.flac");
  // A known length of 3 s: the decoded output is measured against it, not against a probed value.
  const double seconds = 3.0;
  ASSERT_TRUE(test::MakeTone(source, seconds, {}, c.rate, c.channels));
  // The output is a hidden ".work" file with the format's suffix, which is why the final folder
  // listing includes hidden files.
  const QString extension = QString::fromUtf8(OutputFormat(c.format).NameSuffix);
  const EncoderCommand command = BuildEncoderCommand(
      c.format, c.preset, c.expanded, dir.filePath(".work" + extension), test::ProgramFolder());

  FfmpegAudioLibrary audio;
  const StreamHandle stream = audio.OpenStream(source);
  // A zero handle means the source could not be opened, and nothing else in the test can run.
  ASSERT_NE(stream, 0u);
  const EncoderResult started = audio.StartEncoder(stream, command);
  ASSERT_TRUE(started.Ok) << started.ErrorText.toStdString();
  const EncoderResult stopped = Pump(audio, stream);
  EXPECT_TRUE(stopped.Ok) << stopped.ErrorText.toStdString();
  // The stream is freed before the output checks, so the process and folder checks see the state
  // after everything is released.
  audio.Free(stream);

  ASSERT_TRUE(QFileInfo::exists(command.OutputPath));
  // Decoded, not probed: ffprobe only estimates the duration of raw ADTS.
  // LAME takes stereo at most: surround sources reach it mixed down.
  const int outputChannels = c.format == kFormatMp3 ? std::min(c.channels, 2) : c.channels;
  // The tolerance is 0.05 s on 3 s, which is why the ADTS cases use rates where priming plus
  // padding stays below it.
  EXPECT_NEAR(DecodedSeconds(command.OutputPath, c.rate, outputChannels), seconds, 0.05);
  // ChildProcesses is called twice: once for the check and once to list any leftover children in
  // the failure message.
  EXPECT_TRUE(ChildProcesses().isEmpty()) << ChildProcesses().join(", ").toStdString();
  // Nothing but the source and the output is left in the folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// For example, the encoder's 1024 priming samples last about 23 ms at 44100 Hz and 21 ms at 48000
// Hz. The lambda names each instance after its case, as in EncodeFormatTest.Mp3Normal.
INSTANTIATE_TEST_SUITE_P(
    Formats, EncodeFormatTest,
    // Raw ADTS cannot mark the encoder's 1024 samples of priming, so it is tested at rates where
    // they and the last frame's padding stay under 50 ms.
    ::testing::Values(OutputCase{"AacNormal", kFormatAac, 0, false, 44100, 2},
                      OutputCase{"AacAbr64Mono", kFormatAac, 18, true, 48000, 1},
                      OutputCase{"M4aMonoLowRate", kFormatM4a, 2, false, 22050, 1},
                      OutputCase{"M4aNormal", kFormatM4a, 0, false, 44100, 2},
                      OutputCase{"M4aSixChannels", kFormatM4a, 1, false, 48000, 6},
                      OutputCase{"Mp3Normal", kFormatMp3, 0, false, 44100, 2},
                      OutputCase{"Mp3CbrMono", kFormatMp3, 6, true, 32000, 1},
                      OutputCase{"Mp3FromSixChannels", kFormatMp3, 0, false, 48000, 6},
                      OutputCase{"WavStereo", kFormatWav, 0, false, 44100, 2},
                      OutputCase{"WavSixChannels", kFormatWav, 0, false, 48000, 6},
                      OutputCase{"OpusNormal", kFormatOpus, 0, false, 48000, 2},
                      OutputCase{"Opus32Mono", kFormatOpus, 10, true, 48000, 1},
                      OutputCase{"OpusSixChannels", kFormatOpus, 2, false, 48000, 6},
                      OutputCase{"FlacNormal", kFormatFlac, 0, false, 44100, 2},
                      OutputCase{"FlacFastMono", kFormatFlac, 2, false, 22050, 1},
                      OutputCase{"FlacEightChannels", kFormatFlac, 0, true, 48000, 8},
                      OutputCase{"OggNormal", kFormatOgg, 0, false, 44100, 2},
                      OutputCase{"OggLowestMono", kFormatOgg, 11, true, 22050, 1},
                      OutputCase{"OggSixChannels", kFormatOgg, 1, false, 48000, 6}),
    [](const ::testing::TestParamInfo<OutputCase>& test) { return std::string(test.param.name); });

TEST(WavWriterTest, WritesTheSourceSamplesWithTrueSizes) {
  QTemporaryDir dir;
  const QString source = dir.filePath("source.flac");
  // One second of 44100 Hz stereo: 44100 frames of 4 bytes each (two 16-bit channels) follow a
  // 44-byte header.
  ASSERT_TRUE(test::MakeTone(source, 1.0, {}, 44100, 2));
  const EncoderCommand command =
      BuildEncoderCommand(kFormatWav, 0, false, dir.filePath("out.wav"), test::ProgramFolder());
  FfmpegAudioLibrary audio;
  const StreamHandle stream = audio.OpenStream(source);
  ASSERT_TRUE(audio.StartEncoder(stream, command).Ok);
  EXPECT_TRUE(Pump(audio, stream).Ok);
  audio.Free(stream);

  QFile file(command.OutputPath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The expected size is exactly 44 + 176400 = 176444 bytes. A placeholder size, a missing tail or
  // extra padding would each change this.
  ASSERT_EQ(bytes.size(), 44 + 44100 * 4);
  // Reads the little-endian 32-bit field at a byte offset, which is how RIFF stores sizes.
  auto le32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
  EXPECT_EQ(bytes.left(4), "RIFF");
  // The RIFF size counts everything after its first 8 bytes: 176444 − 8 = 176436.
  EXPECT_EQ(le32(4), quint32(bytes.size() - 8));
  EXPECT_EQ(bytes.mid(36, 4), "data");
  // The data chunk's size at offset 40 must be the real sample byte count, 176400, written once
  // the stream has ended.
  EXPECT_EQ(le32(40), quint32(44100 * 4));
  // Decoding the output gives the same byte count as decoding the source, so no sample was added
  // or lost.
  EXPECT_EQ(test::DecodedBytes(command.OutputPath), test::DecodedBytes(source));
}

// What an encoder program is fed, read back through a program that only keeps it.
TEST(EncoderFeedTest, ARefusedRateIsResampledToOneTakenWithNothingLostAtTheEnd) {
  QTemporaryDir dir;
  const QString source = dir.filePath("source.wav");
  // 88200 Hz stereo 16-bit PCM, a rate the command below does not list, so the feed has to change
  // it.
  ASSERT_TRUE(test::MakeTone(source, 1.0, {"-c:a", "pcm_s16le"}, 88200, 2));
  EncoderCommand command;
  command.Flags = kFlagsEncoderProgram;
  command.Program = "/bin/sh";
  // sh takes the path as $0, and cat then writes the program's standard input to it byte for byte,
  // so fed.wav is exactly what the library fed the encoder.
  command.Arguments = {"-c", "exec cat >\"$0\"", dir.filePath("fed.wav")};
  // The rates the encoder accepts. 88200 is missing, and the test expects 44100, which is exactly
  // half of it.
  command.SampleRates = {22050, 44100};
  FfmpegAudioLibrary audio;
  const StreamHandle stream = audio.OpenStream(source);
  ASSERT_TRUE(audio.StartEncoder(stream, command).Ok);
  EXPECT_TRUE(Pump(audio, stream).Ok);
  // Position counts source bytes, 88200 frames × 4, not the resampled bytes passed on.
  EXPECT_EQ(audio.Position(stream), 88200 * 4);  // the source's bytes
  audio.Free(stream);

  QFile fed(dir.filePath("fed.wav"));
  ASSERT_TRUE(fed.open(QIODevice::ReadOnly));
  const QByteArray bytes = fed.readAll();
  // The fed data must hold at least a whole 44-byte header before its fields are read.
  ASSERT_GT(bytes.size(), 44);
  // In the 44-byte WAV header, the sample rate is stored at offset 24.
  EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 24), 44100u);
  // Half the source's sample frames, the resampler's delay included.
  EXPECT_EQ(bytes.size() - 44, 44100 * 4);
}

TEST(EncoderFeedTest, AMissingEncoderIsReportedAndTheStreamStillReads) {
  QTemporaryDir dir;
  const QString source = dir.filePath("source.wav");
  ASSERT_TRUE(test::MakeTone(source, 0.5));
  EncoderCommand command =
      BuildEncoderCommand(kFormatMp3, 0, false, dir.filePath("out.mp3"), dir.path() + "/nowhere/");
  FfmpegAudioLibrary audio;
  const StreamHandle stream = audio.OpenStream(source);
  const EncoderResult started = audio.StartEncoder(stream, command);
  EXPECT_FALSE(started.Ok);
  // StartFailed separates a program that never started from one that started and failed later,
  // which the FailingEncoderTest cases check.
  EXPECT_TRUE(started.StartFailed);
  EXPECT_FALSE(started.ErrorText.isEmpty());
  EXPECT_TRUE(Pump(audio, stream).Ok);  // nothing attached
  // With no encoder attached, the stream is still read to its very end.
  EXPECT_EQ(audio.Position(stream), audio.Length(stream));
  audio.Free(stream);
  // A start that fails leaves no output file behind.
  EXPECT_FALSE(QFileInfo::exists(command.OutputPath));
}

TEST(EncoderFeedTest, AWavFileThatCannotBeCreatedIsReported) {
  QTemporaryDir dir;
  const QString source = dir.filePath("source.wav");
  ASSERT_TRUE(test::MakeTone(source, 0.5));
  const EncoderCommand command = BuildEncoderCommand(
      kFormatWav, 0, false, dir.filePath("missing-folder/out.wav"), test::ProgramFolder());
  FfmpegAudioLibrary audio;
  const StreamHandle stream = audio.OpenStream(source);
  const EncoderResult started = audio.StartEncoder(stream, command);
  EXPECT_FALSE(started.Ok);
  EXPECT_TRUE(started.StartFailed);
  audio.Free(stream);
}

// A program with arguments that starts fine and then fails, plus a piece of text the reported
// error must contain. "DIR" in the arguments stands for the temporary folder.
struct FailingCase {
  const char* name;
  QString program;
  QStringList arguments;
  const char* expectedText;  // part of the error text
};

void PrintTo(const FailingCase& c, std::ostream* out) { *out << c.name; }

class FailingEncoderTest : public ::testing::TestWithParam<FailingCase> {};

TEST_P(FailingEncoderTest, AFailureExitIsReportedWithTheTailOfStandardError) {
  const FailingCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath("source.flac");
  ASSERT_TRUE(test::MakeTone(source, 2.0));
  EncoderCommand command;
  command.Flags = kFlagsEncoderProgram;
  command.Program = c.program;
  command.Arguments = c.arguments;
  // The temporary folder is known only at run time, so "DIR" is replaced here. Any output the
  // program writes then lands in the folder that is checked at the end.
  for (QString& argument : command.Arguments) argument.replace("DIR", dir.path());
  FfmpegAudioLibrary audio;
  const StreamHandle stream = audio.OpenStream(source);
  // The start succeeds in every case: these programs launch and fail only later, which is why
  // StartFailed must be false below.
  ASSERT_TRUE(audio.StartEncoder(stream, command).Ok);
  const EncoderResult stopped = Pump(audio, stream);
  EXPECT_FALSE(stopped.Ok);
  EXPECT_FALSE(stopped.StartFailed);
  EXPECT_TRUE(stopped.ErrorText.contains(c.expectedText)) << stopped.ErrorText.toStdString();
  // No matter how much the program writes to standard error, the error text is capped at 4096
  // characters. LongErrorOutput shows the end is what is kept: its last line must survive while
  // the earlier noise is cut.
  EXPECT_LE(stopped.ErrorText.size(), 4096);
  audio.Free(stream);
  EXPECT_TRUE(ChildProcesses().isEmpty());
  // Only the source may remain. Any partial output or work file of the failed encoder must be
  // gone.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"source.flac"});
}

// ExitsAtOnce fails with exit code 1 without reading anything. FaacBadOption is refused by the
// encoder's own option check on "-q 9999". LongErrorOutput drains its input, writes 2000 lines of
// noise and then LAST WORDS to standard error, and exits with 3.
INSTANTIATE_TEST_SUITE_P(
    Encoders, FailingEncoderTest,
    ::testing::Values(FailingCase{"ExitsAtOnce", "/bin/false", {}, "exit code 1"},
                      FailingCase{"FaacBadOption",
                                  test::ProgramFolder() + "plugins/faac",
                                  {"-q", "9999", "-o", "DIR/out.aac", "-"},
                                  "quality"},
                      FailingCase{
                          "LongErrorOutput",
                          "/bin/sh",
                          {"-c",
                           "cat >/dev/null; i=0; while [ $i -lt 2000 ]; do echo noise $i >&2; "
                           "i=$((i+1)); done; echo LAST WORDS >&2; exit 3"},
                          "LAST WORDS"}),
    [](const ::testing::TestParamInfo<FailingCase>& test) { return std::string(test.param.name); });

// The parameter is an output format index; the test name comes from its suffix.
class CancelTest : public ::testing::TestWithParam<int> {};

TEST_P(CancelTest, StoppingMidStreamEndsTheEncoder) {
  QTemporaryDir dir;
  const QString source = dir.filePath("source.flac");
  // A 30 s tone, far longer than the 50 blocks read below, so the encoder is stopped in the middle
  // of its input.
  ASSERT_TRUE(test::MakeTone(source, 30.0));
  const int format = GetParam();
  const QString extension = QString::fromUtf8(OutputFormat(format).NameSuffix);
  const EncoderCommand command =
      BuildEncoderCommand(format, 0, false, dir.filePath("out" + extension), test::ProgramFolder());
  FfmpegAudioLibrary audio;
  const StreamHandle stream = audio.OpenStream(source);
  ASSERT_TRUE(audio.StartEncoder(stream, command).Ok);
  std::vector<char> buffer(kBlock);
  // Fifty blocks, 500000 bytes in all, are read before the stop.
  for (int i = 0; i < 50; ++i) audio.Read(stream, buffer.data(), kBlock);
  // Stop ends reading before the encoder has seen the end of its input.
  audio.Stop(stream);
  // Ending an encoder because of a cancel is reported as Ok, not as a failure.
  EXPECT_TRUE(audio.StopEncoder(stream).Ok);
  EXPECT_TRUE(audio.StopEncoder(stream).Ok);  // the core stops again after a cancel
  audio.Free(stream);
  EXPECT_TRUE(ChildProcesses().isEmpty()) << ChildProcesses().join(", ").toStdString();
  // Leftovers in the folder are checked only for these two formats. For the others, only the
  // absence of child processes is asserted.
  if (format == kFormatAac || format == kFormatM4a) {
    // faac leaves nothing behind: neither the output nor its temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"source.flac"});
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CancelTest,
                         ::testing::Values(kFormatAac, kFormatM4a, kFormatMp3, kFormatWav,
                                           kFormatOpus, kFormatFlac, kFormatOgg),
                         // The output name suffix without its dot: aac, m4a, mp3, wav, ...
                         [](const ::testing::TestParamInfo<int>& test) {
                           return std::string(OutputFormat(test.param).NameSuffix + 1);
                         });

TEST(EncoderFeedTest, FreeWithAnEncoderStillAttachedEndsIt) {
  QTemporaryDir dir;
  const QString source = dir.filePath("source.flac");
  ASSERT_TRUE(test::MakeTone(source, 10.0));
  const EncoderCommand command =
      BuildEncoderCommand(kFormatMp3, 0, false, dir.filePath("out.mp3"), test::ProgramFolder());
  FfmpegAudioLibrary audio;
  const StreamHandle stream = audio.OpenStream(source);
  ASSERT_TRUE(audio.StartEncoder(stream, command).Ok);
  std::vector<char> buffer(kBlock);
  audio.Read(stream, buffer.data(), kBlock);
  audio.Stop(stream);
  // Free is called with the encoder still attached and no StopEncoder before it; Free alone must
  // end the encoder process.
  audio.Free(stream);
  EXPECT_TRUE(ChildProcesses().isEmpty());
}

TEST(EncoderFeedTest, ASlowEncoderHoldsTheReaderBackSoMemoryStaysFlat) {
  QTemporaryDir dir;
  const QString source = dir.filePath("long.flac");
  // Ten minutes: about 100 MB of PCM, far more than any buffer may hold.
  ASSERT_TRUE(test::MakeTone(source, 600.0));
  EncoderCommand command;
  command.Flags = kFlagsEncoderProgram;
  command.Program = "/bin/sh";
  // Takes nothing for a while, then everything.
  command.Arguments = {"-c", "sleep 2; exec cat >/dev/null"};
  FfmpegAudioLibrary audio;
  const StreamHandle stream = audio.OpenStream(source);
  ASSERT_NE(stream, 0u);
  // Reads VmHWM, the process's peak resident memory in kB, from /proc/self/status. It gives -1 if
  // the line is missing.
  auto peakKb = [] {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ')[0].toLong();
    return -1L;
  };
  std::vector<char> buffer(kBlock);
  // 100 blocks are read before any encoder is attached, so the baseline peak already includes what
  // plain decoding needs.
  for (int i = 0; i < 100; ++i) audio.Read(stream, buffer.data(), kBlock);
  const long peakBefore = peakKb();
  // The encoder is attached mid-stream and takes nothing for two seconds, so the feed must wait
  // rather than queue decoded audio.
  ASSERT_TRUE(audio.StartEncoder(stream, command).Ok);
  const EncoderResult stopped = Pump(audio, stream);
  EXPECT_TRUE(stopped.Ok) << stopped.ErrorText.toStdString();
  EXPECT_EQ(audio.Position(stream), audio.Length(stream));
  // Peak growth must stay below 16 MiB, against about 100 MB of PCM in the whole tone.
  EXPECT_LT(peakKb() - peakBefore, 16 * 1024) << "kB of peak memory grown";
  audio.Free(stream);
}

// The feed fills the encoder's pipe and then waits until the encoder has taken half of it,
// rather than waking up for every page the encoder reads (LAME reads a few KiB at a time).
TEST(EncoderFeedTest, FeedsASlowerEncoderInLargeStepsNotPageByPage) {
  QTemporaryDir dir;
  const QString source = dir.filePath("minute.wav");
  ASSERT_TRUE(test::MakeTone(source, 60.0, {"-c:a", "pcm_s16le"}));
  EncoderCommand command;
  command.Flags = kFlagsEncoderProgram;
  command.Program = QStandardPaths::findExecutable("lame");
  // Uses whatever lame is found on PATH; the test fails if there is none.
  ASSERT_FALSE(command.Program.isEmpty());
  command.OutputPath = dir.filePath("minute.mp3");
  // "-" makes lame read its input from standard input, and the last argument names the output
  // file.
  command.Arguments = {"-V", "5", "--vbr-new", "-B", "320", "-", command.OutputPath};
  FfmpegAudioLibrary audio;
  const StreamHandle stream = audio.OpenStream(source);
  ASSERT_NE(stream, 0u);
  // The waits of this thread: each one gives the processor up once.
  auto waits = [] {
    // /proc/thread-self counts only the calling thread, the one that runs Pump, so waits in other
    // threads are not included.
    QFile status("/proc/thread-self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(24).trimmed().toLong();
    return -1L;
  };
  const long before = waits();
  ASSERT_TRUE(audio.StartEncoder(stream, command).Ok);
  const EncoderResult stopped = Pump(audio, stream);
  const long waited = waits() - before;
  ASSERT_TRUE(stopped.Ok) << stopped.ErrorText.toStdString();
  // For example, one minute of 44100 Hz stereo is 10584000 bytes, which is 2583 pages of 4096
  // bytes. Waking once per page would give about 2583 waits, while the bound allows 645.
  const long pages = long(audio.Length(stream) / 4096);
  EXPECT_LT(waited, pages / 4) << "waits for " << pages << " pages of audio";
  // The tolerance is 0.1 s here, since the MP3 decode is checked only to show the output is
  // complete.
  EXPECT_NEAR(DecodedSeconds(command.OutputPath, 44100, 2), 60.0, 0.1);
  audio.Free(stream);
}

}  // namespace
}  // namespace vorlind
