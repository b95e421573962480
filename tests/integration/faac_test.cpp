/*
 * Runs the faac plugin as a child process and checks it from outside: a WAV stream goes in on a
 * pipe, and the tests read the exit code, the single "faac: " line on stderr and the files left in
 * a temporary folder, then decode or probe the output with the ffmpeg tools. RunFaac writes all
 * its input and closes the pipe before waiting. StartMidStream and WaitUntilLargerThan instead
 * keep the pipe open, so the progress and signal tests can watch the output while the input is
 * still coming. The minute of PCM that those tests cut into parts is made once and shared between
 * them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "backends/ffmpeg/wav_writer.h"
#include "support/fixtures.h"
#include "support/qt_print.h"

namespace vorlind {
namespace {

// Every test runs this binary from the program folder's plugins directory, never an in-process
// encoder.
QString Faac() { return test::ProgramFolder() + "plugins/faac"; }

// exitCode keeps -1 when the process fails to start or is ended by a signal, so neither case can
// pass a check for 0 or 3.
struct FaacRun {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// Runs faac in process (set up by the caller) with input on a pipe (not seekable), as the
// encoder feed does.
FaacRun RunFaac(QProcess& process, const QStringList& arguments, const QByteArray& input = {}) {
  process.start(Faac(), arguments);
  FaacRun run;
  if (!process.waitForStarted()) return run;
  // All the input is written before waiting. Closing the write channel is what gives faac end of
  // input; without it a stream of unknown length never ends, and the wait runs out after 120 s.
  process.write(input);
  process.closeWriteChannel();
  process.waitForFinished(120000);
  // A crash or signal exit becomes -1 rather than QProcess's leftover exit code.
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

// For callers that need no working directory or child-process setup on the QProcess.
FaacRun RunFaac(const QStringList& arguments, const QByteArray& input = {}) {
  QProcess process;
  return RunFaac(process, arguments, input);
}

// Raw s16 PCM of a tone, made by the ffmpeg tool.
QByteArray TonePcm(double seconds, int rate, int channels) {
  QProcess process;
  process.start("ffmpeg",
                {"-v", "error", "-f", "lavfi", "-i",
                 QString("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(seconds),
                 "-ac", QString::number(channels), "-f", "s16le", "-"});
  // Only stdout is read, after the wait; if ffmpeg fails, whatever it wrote, possibly nothing, is
  // returned.
  process.waitForFinished(60000);
  return process.readAllStandardOutput();
}

// A WAV stream as the encoder feed sends it: sizes of 0xFFFFFFFF, then the samples.
QByteArray StreamedWav(double seconds, int rate, int channels) {
  // With the size fields unknown, faac cannot take the length from the header and has to read to
  // end of input. For example, 2.0 s at 44100 Hz stereo adds 352800 bytes of samples.
  return WavWriter::Header(rate, channels, 0, WavWriter::kUnknownSize) +
         TonePcm(seconds, rate, channels);
}

QStringList FilesIn(const QTemporaryDir& dir) {
  // Hidden files are listed too, so a dot-named temporary left beside the output still fails the
  // checks for what remains in the folder.
  return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
}

double DecodedSeconds(const QString& path, int rate, int channels) {
  // Counts the decoded bytes as 16-bit samples: 352800 bytes at 44100 Hz stereo give 352800 / (2 ×
  // 44100 × 2) = 2.0 s.
  return double(test::DecodedBytes(path)) / (2.0 * rate * channels);
}

QString ProbeField(const QString& path, const QString& entries) {
  QString out;
  test::RunProgram(
      "ffprobe", {"-v", "error", "-show_entries", entries, "-of", "default=nw=1:nk=1", path}, &out);
  // With nw=1:nk=1 only the value is printed; trimming drops the trailing newline before
  // comparison.
  return out.trimmed();
}

// The "100 = 128 kbit/s" text is the same mapping QualityMapsMonotonicallyToBitrate measures on
// real output.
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

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class FaacBadTest : public ::testing::TestWithParam<BadCase> {};

// Every rejection must exit nonzero with exactly one stderr line prefixed "faac: ", and leave the
// folder empty: no output file and no partial file.
TEST_P(FaacBadTest, FailsWithOneLineAndLeavesNoOutput) {
  const BadCase& c = GetParam();
  QTemporaryDir dir;
  QStringList arguments = c.arguments;
  // The placeholder is swapped in each argument, so "-o" followed by OUT names a file in this
  // test's own folder.
  for (QString& argument : arguments) argument.replace("OUT", dir.filePath("out.m4a"));
  const FaacRun run = RunFaac(arguments, c.input);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.startsWith("faac: ")) << run.err.toStdString();
  EXPECT_TRUE(FilesIn(dir).isEmpty()) << FilesIn(dir).join(", ").toStdString();
}

// Offsets 20 and 34 of a canonical WAV header are the format tag and the bits per sample. Only
// their low bytes are set: tag 7 with 8 bits gives MuLaw, and 12 bits gives TwelveBits. 4096 zero
// bytes follow as samples.
QByteArray Wav(int tag, int channels, int bits) {
  QByteArray header = WavWriter::Header(44100, channels, 0, WavWriter::kUnknownSize);
  header[20] = char(tag);
  header[34] = char(bits);
  return header + QByteArray(4096, '\0');
}

// The quality cases send valid audio, so 9 and 501 fail on range alone. The cases without input
// have to fail on their arguments. EmptyInput sends no bytes at all, and HeaderOnlyHalf sends only
// the first 30 bytes of a header.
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
    [](const ::testing::TestParamInfo<BadCase>& test) { return std::string(test.param.name); });

struct GoodCase {
  const char* name;
  QStringList options;
  const char* extension;
  int rate;
  int channels;
  bool mp4;
};

void PrintTo(const GoodCase& c, std::ostream* out) { *out << c.name; }

class FaacEncodeTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(FaacEncodeTest, EncodesAStreamOfUnknownLengthFromAPipe) {
  const GoodCase& c = GetParam();
  QTemporaryDir dir;
  const QString out = dir.filePath(QString("out.") + c.extension);
  const FaacRun run =
      RunFaac(c.options + QStringList{"-o", out, "-"}, StreamedWav(2.0, c.rate, c.channels));
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // Exactly one file, the output, must be left: nothing temporary beside it.
  EXPECT_EQ(FilesIn(dir), QStringList{QFileInfo(out).fileName()});
  EXPECT_NEAR(DecodedSeconds(out, c.rate, c.channels), 2.0, 0.05);
  const QString container = ProbeField(out, "format=format_name");
  // Only the cases given -w expect an MP4 container; the others must produce a stream outside MP4.
  EXPECT_EQ(container.contains("mp4"), c.mp4) << container.toStdString();
  EXPECT_EQ(ProbeField(out, "stream=codec_name"), "aac");
}

// AdtsQualityGlued passes the quality attached to its option, as "-q90", rather than as a separate
// argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaacEncodeTest,
    ::testing::Values(GoodCase{"Adts", {"-q", "75"}, "aac", 44100, 2, false},
                      GoodCase{"Mp4", {"-w", "-q", "75"}, "m4a", 44100, 2, true},
                      GoodCase{"Mp4IndexFirst", {"-w", "-s", "-q", "128"}, "m4a", 48000, 2, true},
                      GoodCase{"Mp4Mono", {"-w", "-s", "-b", "64"}, "m4a", 22050, 1, true},
                      GoodCase{"Mp4SixChannels", {"-w", "-s", "-q", "100"}, "m4a", 48000, 6, true},
                      GoodCase{"AdtsQualityGlued", {"-q90"}, "aac", 44100, 2, false}),
    [](const ::testing::TestParamInfo<GoodCase>& test) { return std::string(test.param.name); });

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
    // "moov" must come before "mdat" exactly when -s was given, and after it otherwise.
    EXPECT_EQ(bytes.indexOf("moov") < bytes.indexOf("mdat"), indexFirst);
  }
}

// The MP4 holds the very packets of the raw stream, its index hiding the encoder's priming: it
// decodes to the raw stream's samples less the first 1024 of each channel.
TEST(FaacTest, Mp4DecodesAsTheRawStreamLessThePriming) {
  QTemporaryDir dir;
  const QByteArray input = StreamedWav(3.0, 48000, 2);
  const QString raw = dir.filePath("raw.aac");
  const QString boxed = dir.filePath("boxed.m4a");
  ASSERT_EQ(RunFaac({"-q", "100", "-o", raw, "-"}, input).exitCode, 0);
  ASSERT_EQ(RunFaac({"-w", "-s", "-q", "100", "-o", boxed, "-"}, input).exitCode, 0);
  const auto pcm = [](const QString& path) {
    const QString out = path + ".pcm";
    EXPECT_EQ(test::RunProgram("ffmpeg", {"-v", "error", "-y", "-i", path, "-f", "s16le", out}), 0);
    QFile file(out);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  };
  const QByteArray rawPcm = pcm(raw);
  const QByteArray boxedPcm = pcm(boxed);
  // 1024 priming samples × 2 channels × 2 bytes = 4096 bytes cut from the front of the raw decode.
  const qsizetype priming = 1024 * 2 * 2;
  ASSERT_GT(boxedPcm.size(), 0);
  EXPECT_EQ(boxedPcm.size(), rawPcm.size() - priming);
  EXPECT_TRUE(boxedPcm == rawPcm.mid(priming)) << "the samples differ";
  // The index hides the priming and the padding of the last frame, so the container reports
  // exactly the source's 3.0 s.
  EXPECT_EQ(ProbeField(boxed, "format=duration").toDouble(), 3.0);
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
  // The same 24-bit file is also read by path, where its size is known in advance, and must decode
  // to the same 1.5 s.
  const FaacRun byPath = RunFaac({"-w", "-o", dir.filePath("path.m4a"), source});
  EXPECT_EQ(byPath.exitCode, 0) << byPath.err.toStdString();
  for (const char* name : {"piped.m4a", "path.m4a"})
    EXPECT_NEAR(DecodedSeconds(dir.filePath(name), 44100, 2), 1.5, 0.05) << name;
}

TEST(FaacTest, QualityMapsMonotonicallyToBitrate) {
  QTemporaryDir dir;
  const QByteArray input = StreamedWav(4.0, 44100, 2);
  double previous = 0;
  // Qualities are tried in rising order; each measured bitrate must exceed the one before it,
  // starting from 0.
  for (int quality : {30, 75, 100, 200}) {
    const QString out = dir.filePath(QString("q%1.m4a").arg(quality));
    ASSERT_EQ(RunFaac({"-w", "-q", QString::number(quality), "-o", out, "-"}, input).exitCode, 0);
    const double bitrate = ProbeField(out, "stream=bit_rate").toDouble();
    EXPECT_GT(bitrate, previous) << quality;
    if (quality == 100) {
      // Within 20 % of 128000, so anywhere from 102400 to 153600 bit/s passes.
      EXPECT_NEAR(bitrate, 128000, 128000 * 0.2);
    }
    previous = bitrate;
  }
  const QString out = dir.filePath("b64.m4a");
  ASSERT_EQ(RunFaac({"-w", "-b", "64", "-o", out, "-"}, input).exitCode, 0);
  // The -b value counts kbit/s: 64 must measure within 64000 ± 12800.
  EXPECT_NEAR(ProbeField(out, "stream=bit_rate").toDouble(), 64000, 64000 * 0.2);
}

TEST(FaacTest, OutputNamesAreFileNamesEvenADashOrOneWithAColon) {
  QTemporaryDir dir;
  const QByteArray input = StreamedWav(1.0, 44100, 2);
  const QStringList names = {"-", "side-a:intro.m4a"};
  for (const QString& name : names) {
    QProcess process;
    // Relative output names resolve inside the test folder, which is what FilesIn lists.
    process.setWorkingDirectory(dir.path());
    const FaacRun run = RunFaac(process, {"-w", "-o", name, "-"}, input);
    EXPECT_EQ(run.exitCode, 0) << name.toStdString() << ": " << run.err.toStdString();
    // Empty stdout shows that "-" after -o was taken as a file name, not as standard output.
    EXPECT_TRUE(run.out.isEmpty()) << name.toStdString();
    EXPECT_NEAR(DecodedSeconds(dir.filePath(name), 44100, 2), 1.0, 0.05) << name.toStdString();
  }
  // entryList sorts by name by default, and "-" sorts before "side-a:intro.m4a", so the list
  // equals names in that order.
  EXPECT_EQ(FilesIn(dir), names);
}

struct WriteFailureCase {
  const char* name;
  const char* reason;  // the system's words, as strerror gives them
  bool outputIsALinkToAFullDevice;
  bool fileSizeLimit;
};

void PrintTo(const WriteFailureCase& c, std::ostream* out) { *out << c.name; }

class FaacWriteFailureTest : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(FaacWriteFailureTest, SaysTheSystemsReasonAndRemovesThePartialFile) {
  const WriteFailureCase& c = GetParam();
  QTemporaryDir dir;
  const QString out = dir.filePath("out.m4a");
  QProcess process;
  if (c.outputIsALinkToAFullDevice) {
    if (!QFileInfo::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(QFile::link("/dev/full", out));
  }
  if (c.fileSizeLimit) {
    process.setChildProcessModifier([] {
      // The limit is set in the child after fork and before exec, so only faac's writes are capped
      // at 16384 bytes.
      const rlimit limit{16384, 16384};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
  }
  const FaacRun run = RunFaac(process, {"-w", "-s", "-o", out, "-"}, StreamedWav(10.0, 44100, 2));
  // Write failures must exit with 3 in particular, not just any nonzero code.
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.startsWith("faac: ")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
  // A device reached through a link is not a file of faac's own to remove.
  const QStringList left = c.outputIsALinkToAFullDevice ? QStringList{"out.m4a"} : QStringList{};
  // In the DiskFull case the symbolic link made before the run is the one file expected to remain.
  EXPECT_EQ(FilesIn(dir), left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaacWriteFailureTest,
    ::testing::Values(WriteFailureCase{"DiskFull", "No space left on device", true, false},
                      WriteFailureCase{"FileSizeLimit", "File too large", false, true}),
    [](const ::testing::TestParamInfo<WriteFailureCase>& test) {
      return std::string(test.param.name);
    });

// A minute of stereo PCM at 44.1 kHz, made once: long enough to feed in parts.
const QByteArray& MinuteOfPcm() {
  // Built on first use and kept for the whole program, so the progress and signal tests share one
  // minute of tone.
  static const QByteArray pcm = TonePcm(60.0, 44100, 2);
  return pcm;
}

// Bytes of a part of MinuteOfPcm(), whole sample frames.
constexpr qsizetype kTwentySeconds = qsizetype(20) * 44100 * 2 * 2;

// Starts faac on a stream of unknown length and feeds it the header and the first part, keeping
// its input open, so that it has encoded that part and waits for more.
bool StartMidStream(QProcess& process, const QStringList& arguments) {
  process.start(Faac(), arguments);
  if (!process.waitForStarted()) return false;
  process.write(WavWriter::Header(44100, 2, 0, WavWriter::kUnknownSize));
  // 20 s × 44100 Hz × 2 channels × 2 bytes = 3528000 bytes: whole stereo frames, so any later part
  // starts on a frame.
  process.write(MinuteOfPcm().left(kTwentySeconds));
  return true;
}

// Lets the process run until the file at path holds more than size bytes; false when the
// process ends first or after a generous deadline (a guard against hanging, not a speed test).
bool WaitUntilLargerThan(QProcess& process, const QString& path, qint64 size) {
  // waitForFinished(20) acts as a 20 ms pause that also lets QProcess push its buffered input into
  // the pipe. A plain sleep would leave the written parts unsent.
  const QDeadlineTimer deadline(60000);
  while (QFileInfo(path).size() <= size) {
    if (process.state() != QProcess::Running || deadline.hasExpired()) return false;
    process.waitForFinished(20);
  }
  // A process that grew the file and then exited still counts as false: the caller needs it alive
  // and waiting for more input.
  return process.state() == QProcess::Running;
}

class FaacProgressTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(FaacProgressTest, TheOutputGrowsAtItsPathWhileTheInputIsStillComing) {
  const GoodCase& c = GetParam();
  QTemporaryDir dir;
  const QString out = dir.filePath(QString("out.") + c.extension);
  QProcess process;
  ASSERT_TRUE(StartMidStream(process, c.options + QStringList{"-o", out, "-"}));
  // A non-empty file at the final path while input is still open shows that faac writes in place,
  // not to a temporary renamed at the end.
  ASSERT_TRUE(WaitUntilLargerThan(process, out, 0)) << process.readAllStandardError().toStdString();
  EXPECT_EQ(FilesIn(dir), QStringList{QFileInfo(out).fileName()});
  process.write(MinuteOfPcm().mid(kTwentySeconds, kTwentySeconds));
  // The second 20 s must grow the file beyond its size after the first part.
  EXPECT_TRUE(WaitUntilLargerThan(process, out, QFileInfo(out).size()));
  // mid from 2 × kTwentySeconds to the end is the last 20 s, so all 60 s arrive once each.
  process.write(MinuteOfPcm().mid(2 * kTwentySeconds));
  process.closeWriteChannel();
  ASSERT_TRUE(process.waitForFinished(120000));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  EXPECT_EQ(FilesIn(dir), QStringList{QFileInfo(out).fileName()});
  EXPECT_NEAR(DecodedSeconds(out, 44100, 2), 60.0, 0.05);
  EXPECT_EQ(ProbeField(out, "format=format_name").contains("mp4"), c.mp4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaacProgressTest,
    ::testing::Values(GoodCase{"Adts", {"-q", "75"}, "aac", 44100, 2, false},
                      GoodCase{"Mp4IndexFirst", {"-w", "-s", "-q", "75"}, "m4a", 44100, 2, true}),
    [](const ::testing::TestParamInfo<GoodCase>& test) { return std::string(test.param.name); });

struct EndCase {
  const char* name;
  int signal;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class FaacEndTest : public ::testing::TestWithParam<EndCase> {};

// Ended by a signal it can catch, faac removes the file it was writing; SIGKILL cannot be
// caught and leaves that file, but never a file of faac's own beside it.
TEST_P(FaacEndTest, EndedMidStreamLeavesNothingBehind) {
  const EndCase& c = GetParam();
  QTemporaryDir dir;
  const QString out = dir.filePath("out.m4a");
  QProcess process;
  ASSERT_TRUE(StartMidStream(process, {"-w", "-s", "-q", "75", "-o", out, "-"}));
  ASSERT_TRUE(WaitUntilLargerThan(process, out, 0)) << process.readAllStandardError().toStdString();
  ::kill(pid_t(process.processId()), c.signal);
  ASSERT_TRUE(process.waitForFinished(60000));
  if (c.signal == SIGKILL) {
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    // An uncaught SIGKILL leaves the partial output, but nothing else beside it.
    EXPECT_EQ(FilesIn(dir), QStringList{"out.m4a"});
  } else {
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // A caught signal must end with the 128 + signal convention as a normal exit: SIGTERM gives
    // 143 and SIGPIPE gives 141.
    EXPECT_EQ(process.exitCode(), 128 + c.signal);
    EXPECT_TRUE(FilesIn(dir).isEmpty()) << FilesIn(dir).join(", ").toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaacEndTest,
                         ::testing::Values(EndCase{"Term", SIGTERM}, EndCase{"Int", SIGINT},
                                           EndCase{"Hup", SIGHUP}, EndCase{"Pipe", SIGPIPE},
                                           EndCase{"Kill", SIGKILL}),
                         [](const ::testing::TestParamInfo<EndCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace vorlind
