// The built vorlind-cli on folders of real audio: outputs decoded back, tags, exit statuses,
// Ctrl+C, copy mode, the shutdown command and the help a new user reads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/tree_listing.h"

namespace vorlind::test {
namespace {

// Runs the built vorlind-cli as a child process, with a fresh temporary sandbox for each test, and
// checks what it leaves behind. It decodes and probes the outputs with ffmpeg and ffprobe, and
// checks exit statuses, the one-line usage errors on stderr, JSON reports, playlists, copy-mode
// picks, and the help and manual page. Sandbox makes the sources and keeps the settings and data
// folders inside its temporary folder. It swaps the power-off command for one that only touches a
// flag file, and on destruction checks that nothing was left in settings or as work files. The
// free helpers read results back as decoded length, tags, codec, listed or reported paths and
// inode numbers. The Cyrillic title and CJK artist check that non-Latin tags survive every format.
const QString kTitle = QStringLiteral("Ночная песня");
const QString kArtist = QStringLiteral("坂本龍一");
// Decoded bytes per second at 44.1 kHz, two channels, two bytes per sample: 44100 × 2 × 2 =
// 176,400, so 88,200 decoded bytes read back as 0.5 s.
constexpr double kBytesPerSecond = 44100.0 * 2 * 2;

// The name is appended straight to ProgramFolder's result, so that folder path has to end with a
// separator.
QString Cli() { return ProgramFolder() + "vorlind-cli"; }

using TCliRun = TProcessRun;

// A sandbox of its own for every test: the settings folder the program must never touch, and
// the command that stands in for powering off.
struct Sandbox {
  // Deleted with all its contents after the destructor body runs; the paths below are only names
  // inside it until a test or the program creates them.
  QTemporaryDir dir;
  QString src = dir.filePath("Music");
  QString out = dir.filePath("out");
  QString config = dir.filePath("config");
  // Only the replacement shutdown command creates this file, so its existence means the program
  // went through with powering off.
  QString powerFlag = dir.filePath("powered-off");

  // Members are destroyed after this body, so these checks see the sandbox before QTemporaryDir
  // removes it. Any run that wrote settings, or left hidden work files anywhere in the sandbox,
  // fails the test that made it.
  ~Sandbox() {
    EXPECT_EQ(FilesUnder(config), QStringList()) << "settings were written";
    EXPECT_EQ(WorkFilesUnder(dir.path()), QStringList());
  }

  // Starts from the real environment so that PATH lookups of ffmpeg and other tools still work. It
  // then points settings, fill history and the power-off command inside the sandbox.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_DATA_HOME", dir.filePath("data"));  // where fills remember what they placed
    env.insert("VORLIND_SHUTDOWN_COMMAND", "touch " + powerFlag);
    return env;
  }

  // The working directory is the sandbox root, so a relative source argument such as '-dash.ogg'
  // resolves there. Tests that must signal the program while it runs call this directly instead of
  // Run.
  void Start(QProcess& process, const QStringList& arguments) const {
    process.setProcessEnvironment(Environment());
    process.setWorkingDirectory(dir.path());
    process.start(Cli(), arguments);
  }

  // Blocks through FinishProcess and returns the exit code with the captured stdout (Out) and
  // stderr (Err).
  TCliRun Run(const QStringList& arguments) const {
    QProcess process;
    Start(process, arguments);
    return FinishProcess(process);
  }

  // A tone made by ffmpeg at src/relative (or anywhere, given a full path).
  QString Tone(const QString& relative, double seconds, const QStringList& codec,
               const QStringList& tags = {}) const {
    // An absolute path is used as it is, so a file can sit outside src and be passed as its own
    // entry; a relative path lands under src, after its parent folders are made.
    const QString path = QDir::isAbsolutePath(relative) ? relative : src + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    // Every tone is 44.1 kHz stereo. A failed ffmpeg run is recorded as a test failure, yet the
    // path is still returned.
    EXPECT_TRUE(MakeTone(path, seconds, codec, 44100, 2, tags)) << path.toStdString();
    return path;
  }
  bool PoweredOff() const { return QFile::exists(powerFlag); }
};

// At the sources' rate and channels whatever the output's (Opus decodes at 48 kHz).
double DecodedSeconds(const QString& path) {
  // Decoding at 44.1 kHz stereo, whatever the output's own rate, keeps the byte count in step with
  // kBytesPerSecond. A negative count means decoding failed and gives -1, which no length check
  // around a positive value accepts.
  const qint64 bytes = DecodedBytes(path, {"-ar", "44100", "-ac", "2"});
  return bytes < 0 ? -1 : double(bytes) / kBytesPerSecond;
}

// A tag of the file's container or first audio stream, as ffprobe reads it.
QString ProbeTag(const QString& path, const QString& key) {
  QString out;
  // With default=nw=1, ffprobe prints one 'TAG:key=value' line per tag, for the container and the
  // stream alike, without section wrappers.
  RunProgram(
      "ffprobe",
      {"-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "default=nw=1", path},
      &out);
  // Case-insensitive, because formats may store keys in upper or lower case. Multiline, so that ^
  // and $ anchor each printed line. The first matching line wins, and a missing tag gives an empty
  // string.
  const QRegularExpression line(
      "^TAG:" + key + "=(.*)$",
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  return line.match(out).captured(1);
}

QString CodecOf(const QString& path) {
  QString out;
  // With nk=1 only the value is printed, the codec name of the first audio stream (for example
  // 'vorbis'); trimming drops the newline.
  RunProgram("ffprobe",
             {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name", "-of",
              "default=nw=1:nk=1", path},
             &out);
  return out.trimmed();
}

// Format is both the value given to -c and the expected output extension; Codec is the codec name
// ffprobe must report for that output, for example aac for m4a.
struct FormatCase {
  const char* Format;
  const char* Codec;
};

// Lets gtest print a parameter by its format name when a case fails, instead of dumping raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.Format; }

class CliConvert : public ::testing::TestWithParam<FormatCase> {};

// Four folder sources of the default types are given, plus an mp3 the types leave out and a flac
// outside src named on the command line. Expecting five outputs shows that an entry named directly
// is converted even though its type is not searched for in folders, and that Live/b.m4a lands flat
// as b.<format>.
TEST_P(CliConvert, ConvertsAFolderAndAFileEntryWithTheirTags) {
  const FormatCase& c = GetParam();
  Sandbox box;
  const QStringList tags = {"title=" + kTitle, "artist=" + kArtist};
  box.Tone("a.ogg", 1.0, {"-c:a", "libvorbis"}, tags);
  box.Tone("Live/b.m4a", 1.0, {"-c:a", "aac"}, tags);
  box.Tone("c.wav", 1.0, {"-c:a", "pcm_s16le"}, tags);
  box.Tone("d.aac", 1.0, {"-c:a", "aac", "-f", "adts", "-write_id3v2", "1"}, tags);
  box.Tone("skipped.mp3", 1.0, {"-c:a", "libmp3lame"}, tags);  // not among the four types
  const QString extra = box.Tone(box.dir.filePath("e.flac"), 1.0, {"-c:a", "flac"}, tags);

  const TCliRun run = box.Run({box.src, extra, "-o", box.out, "-c", c.Format, "-a", "-t", "all"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  // The summary is read from stderr, not stdout.
  EXPECT_TRUE(run.Err.contains("Converted 5 file(s)")) << run.Err.toStdString();
  QStringList expected;
  for (const char* name : {"a", "b", "c", "d", "e"}) expected << QString(name) + "." + c.Format;
  EXPECT_EQ(FilesUnder(box.out), expected);
  for (const QString& name : FilesUnder(box.out)) {
    SCOPED_TRACE(name.toStdString());
    const QString path = box.out + "/" + name;
    EXPECT_EQ(CodecOf(path), c.Codec);
    // The 0.1 s tolerance leaves room for the frames and padding that lossy codecs add at the
    // edges.
    EXPECT_NEAR(DecodedSeconds(path), 1.0, 0.1);
    EXPECT_EQ(ProbeTag(path, "title"), kTitle);
    EXPECT_EQ(ProbeTag(path, "artist"), kArtist);
  }
  // No --shutdown was given, so the flag file must not appear.
  EXPECT_FALSE(box.PoweredOff());
}

// One test per output format, named after it, for example
// EveryFormat/CliConvert.ConvertsAFolderAndAFileEntryWithTheirTags/opus.
INSTANTIATE_TEST_SUITE_P(EveryFormat, CliConvert,
                         ::testing::Values(FormatCase{"aac", "aac"}, FormatCase{"m4a", "aac"},
                                           FormatCase{"mp3", "mp3"}, FormatCase{"wav", "pcm_s16le"},
                                           FormatCase{"opus", "opus"}, FormatCase{"flac", "flac"},
                                           FormatCase{"ogg", "vorbis"}),
                         [](const auto& test) { return std::string(test.param.Format); });

TEST(Cli, TypesChooseWhatFoldersAreSearchedForAndEveryAudioFileIsTheDefault) {
  Sandbox box;
  box.Tone("a.mp3", 0.3, {"-c:a", "libmp3lame"});
  box.Tone("Sub/b.flac", 0.3, {"-c:a", "flac"});
  box.Tone("c.opus", 0.3, {"-c:a", "libopus"});
  box.Tone("d.wav", 0.3, {"-c:a", "pcm_s16le"});
  box.Tone("e.ogg", 0.3, {"-c:a", "libvorbis"});
  // A non-audio file in the source folder, which no case may ever output.
  ASSERT_TRUE(WriteFile(box.src + "/notes.txt", "not music"));
  struct Case {
    QStringList Types;
    QStringList Outputs;
  };
  const QStringList every = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"};
  // With no -t and with '-t audio', all five audio files are taken and notes.txt is skipped. With
  // 'all', only d.wav and e.ogg are kept, the wav and ogg among the aac, m4a, ogg and wav named in
  // the usage error. Types match regardless of case and of a leading dot, so 'MP3,.flac' takes
  // a.mp3 and Sub/b.flac.
  const Case cases[] = {
      {{}, every},
      {{"-t", "audio"}, every},
      {{"-t", "all"}, {"d.wav", "e.wav"}},
      {{"-t", "opus"}, {"c.wav"}},
      {{"-t", "MP3,.flac"}, {"a.wav", "b.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Types.join(' ').toStdString());
    // Clearing the previous case's outputs lets each comparison see one run only; otherwise
    // earlier outputs would stay and new ones would take numbered names beside them.
    QDir(box.out).removeRecursively();
    const TCliRun run = box.Run(QStringList{box.src, "-o", box.out, "-c", "wav", "-a"} + c.Types);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(FilesUnder(box.out), c.Outputs);
    for (const QString& name : FilesUnder(box.out))
      EXPECT_NEAR(DecodedSeconds(box.out + "/" + name), 0.3, 0.1) << name.toStdString();
  }
}

TEST(Cli, ExitStatusesSayWhatHappened) {
  Sandbox box;
  box.Tone("a.ogg", 0.5, {"-c:a", "libvorbis"});
  ASSERT_TRUE(WriteFile(box.dir.filePath("Empty/notes.txt"), "no music here"));
  // 4000 bytes of 'x' under an .ogg name: it looks like audio by its name but cannot be decoded.
  ASSERT_TRUE(WriteFile(box.dir.filePath("broken.ogg"), QByteArray(4000, 'x')));
  struct Case {
    QStringList Arguments;
    int Status;
    QString Says;
  };
  // Status 2 is a usage error found before any work starts. Status 1 means the run started but
  // found no audio, too little space or an unreadable entry. '-s 2147483647' asks for
  // 2,147,483,647 MB, more than any drive holds.
  const Case cases[] = {
      {{}, 2, "no source files or folders given"},
      {{box.src}, 2, "no destination given"},
      {{box.src, "-o", box.out, "--bogus"}, 2, "unknown option '--bogus'; see vorlind-cli --help"},
      {{box.src, "-o", box.out, "-c", "ape"},
       2,
       "--convert takes aac, m4a, mp3, wav, opus, flac or ogg"},
      {{box.src, "-o", box.out, "-c", "mp3", "-p", "Loudest"}, 2, "unknown preset 'Loudest'"},
      {{box.src, "-o", box.out, "-k"}, 2, "--keep-structure needs --convert"},
      {{box.src, "-o", box.out, "-t", "mp3,wav!"}, 2, "--types takes aac, m4a, ogg, wav, all,"},
      {{box.src, "-o", box.out, "-t", "flac,audio"}, 2, "--types takes aac, m4a, ogg, wav, all,"},
      {{box.src, "-o", box.out, "-c", "mp3", "--cover-max", "0"},
       2,
       "--cover-max takes a whole number of pixels, not '0'"},
      {{box.src, "-o", box.out, "--cover-max=500"}, 2, "--cover-max needs --convert"},
      {{box.dir.filePath("Empty"), "-o", box.out, "-c", "mp3"},
       1,
       "There are no any audio file in mentioned source folder(s)."},
      {{box.src, "-o", box.out, "-c", "mp3", "-s", "2147483647"},
       1,
       "Not enough free space on target drive!"},
      {{box.src, box.dir.filePath("broken.ogg"), "-o", box.out, "-c", "mp3"},
       1,
       "Can't create stream from " + box.dir.filePath("broken.ogg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments.join(' ').toStdString());
    const TCliRun run = box.Run(c.Arguments);
    EXPECT_EQ(run.ExitCode, c.Status);
    EXPECT_TRUE(run.Err.contains(c.Says)) << run.Err.toStdString();
    // A usage error must stop before the destination folder is even created.
    if (c.Status == 2) {
      EXPECT_FALSE(QFileInfo::exists(box.out));
    }
  }
  // The run with the broken entry still converted the good file.
  EXPECT_EQ(FilesUnder(box.out), QStringList{"a.mp3"});
}

TEST(Cli, CtrlCCancelsTheRunRemovesThePartialOutputAndNeverShutsDown) {
  Sandbox box;
  // Five minutes of flac takes long enough to encode that the interrupt lands while the file is
  // still being written.
  const QString longSource = box.Tone("long.flac", 300, {"-c:a", "flac"});
  box.Tone("next.ogg", 0.5, {"-c:a", "libvorbis"});
  QProcess process;
  // One file at a time, so that the second has not started when Ctrl+C comes.
  box.Start(process, {longSource, box.src + "/next.ogg", "-o", box.out, "-c", "mp3", "--shutdown",
                      "-j", "1"});
  ASSERT_TRUE(process.waitForStarted());
  // Wait until the encoder writes its hidden work file: the conversion is under way.
  while (WorkFilesUnder(box.out).isEmpty() && process.state() == QProcess::Running) {
    // Polls every 20 ms. The loop also ends if the program exits early, and the assert below then
    // shows its stderr.
    process.waitForFinished(20);
  }
  ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
  // SIGINT is the signal a terminal sends for Ctrl+C.
  ASSERT_EQ(::kill(pid_t(process.processId()), SIGINT), 0);
  // Allows up to two minutes for the program to stop its encoder and clean up.
  ASSERT_TRUE(process.waitForFinished(120000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  // 130 is 128 plus SIGINT's number 2, the status a shell reports for a Ctrl+C. NormalExit means
  // the program caught the signal and exited on its own rather than being killed by it.
  EXPECT_EQ(process.exitCode(), 130);
  const QString err = QString::fromUtf8(process.readAllStandardError());
  EXPECT_TRUE(err.contains("interrupted")) << err.toStdString();
  EXPECT_EQ(FilesUnder(box.out), QStringList());  // no partial output, nothing further started
  // Cancelling must leave the source file in place.
  EXPECT_TRUE(QFile::exists(longSource));
  // --shutdown was given, yet an interrupted run must not power off.
  EXPECT_FALSE(box.PoweredOff());
}

TEST(Cli, ShutdownFollowsAConvertingRunOnly) {
  Sandbox box;
  box.Tone("a.ogg", 0.5, {"-c:a", "libvorbis"});
  {
    // A converting run without --shutdown.
    const TCliRun run = box.Run({box.src, "-o", box.out, "-c", "wav", "-q"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_FALSE(box.PoweredOff());
  }
  {
    const TCliRun run = box.Run({box.src, "-o", box.dir.filePath("copies"), "--shutdown"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_FALSE(box.PoweredOff());  // copy mode never shuts down
  }
  {
    const TCliRun run = box.Run({box.src, "-o", box.out, "-c", "wav", "--shutdown"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(box.PoweredOff());
  }
  // The first and third runs both wrote a.wav into the same folder, so the third took the numbered
  // name; the copy run had a folder of its own.
  EXPECT_EQ(FilesUnder(box.out), QStringList({"a(1).wav", "a.wav"}));
}

// A large cover is scaled down only when asked; without --cover-max it goes in byte for byte.
TEST(Cli, CoverMaxScalesLargeCoversDown) {
  Sandbox box;
  const QString picture = box.dir.filePath("big.jpg");
  // A 2000×1500 JPEG, well above the 500-pixel limit used below.
  ASSERT_TRUE(MakeImage(picture, 2000, 1500));
  QFile pictureFile(picture);
  ASSERT_TRUE(pictureFile.open(QIODevice::ReadOnly));
  // Hash of the picture's exact bytes, to tell a cover copied unchanged from one that was scaled
  // and encoded again.
  const QString sha1 = Sha1Hex(pictureFile.readAll());
  QDir().mkpath(box.src);
  // Built by hand because the cover needs its own stream mapping and the attached_pic disposition.
  // -c:v copy stores the JPEG bytes unchanged.
  ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=duration=0.5", "-i",
                                  picture, "-map", "0:a", "-map", "1", "-c:a", "flac", "-c:v",
                                  "copy", "-disposition:v", "attached_pic", box.src + "/a.flac"}),
            0);
  struct Case {
    const char* Format;
    QStringList Option;
    QString Size;  // of the output's cover, as ffprobe reads it
  };
  // Scaling keeps the 4:3 shape: the long side goes from 2000 to 500, and 1500 × 500 / 2000 = 375.
  // Both the separate-value and the '=' spelling of the option are tried, and the last case has no
  // option at all.
  for (const Case& c :
       {Case{"mp3", {"--cover-max", "500"}, "500x375"}, Case{"m4a", {"--cover-max=500"}, "500x375"},
        Case{"mp3", {}, "2000x1500"}}) {
    SCOPED_TRACE(c.Format + c.Option.join(' ').toStdString());
    QDir(box.out).removeRecursively();
    const TCliRun run = box.Run(QStringList{box.src, "-o", box.out, "-c", c.Format} + c.Option);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QString output = box.out + "/a." + c.Format;
    QString size;
    // csv=s=x:p=0 prints width and height joined by 'x', for example '500x375', the same shape as
    // Case::Size.
    RunProgram("ffprobe",
               {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                "-of", "csv=s=x:p=0", output},
               &size);
    EXPECT_EQ(size.trimmed(), c.Size);
    // A second tag reader, apart from ffprobe, confirms the cover is still typed as JPEG.
    const QJsonObject cover = ReadTagsIndependently(output)["cover"].toObject();
    EXPECT_EQ(cover["mime"].toString(), "image/jpeg");
    // Without the option the stored cover must match the source byte for byte; a scaled cover must
    // not.
    if (c.Option.isEmpty()) {
      EXPECT_EQ(cover["sha1"].toString(), sha1);
    } else {
      EXPECT_NE(cover["sha1"].toString(), sha1);
    }
  }
}

TEST(Cli, CopyModePicksTheSameFilesForTheSameSeed) {
  Sandbox box;
  // Twelve files of 2.5 s WAV (441,044 bytes): within 2 MB the fifth pick crosses and is dropped.
  const QString first = box.Tone("t00.wav", 2.5, {"-c:a", "pcm_s16le"});
  for (int i = 1; i < 12; ++i) {
    // Copies rather than new tones, so all twelve files are identical and equal in size. They are
    // named t01 to t11, padded to two digits.
    ASSERT_TRUE(QFile::copy(first, box.src + QStringLiteral("/t%1.wav").arg(i, 2, 10, QChar('0'))));
  }
  QList<QStringList> picks;
  for (const char* folder : {"one", "two"}) {
    const QString out = box.dir.filePath(folder);
    // Copy mode (no -c) with a 2 MB budget and a fixed seed. Each run gets its own folder, so the
    // second sees no earlier output.
    const TCliRun run = box.Run({box.src, "-o", out, "-s", "2", "--seed", "5"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("Copied 4 file(s)")) << run.Err.toStdString();
    picks << FilesUnder(out);
    // Each copy holds the same bytes as its source.
    for (const QString& name : picks.last())
      EXPECT_EQ(ReadFile(out + "/" + name), ReadFile(box.src + "/" + name));
  }
  EXPECT_EQ(picks[0].size(), 4);
  // The same seed over the same sources must give the same files.
  EXPECT_EQ(picks[0], picks[1]);
}

TEST(Cli, ListsPresetsInBothViews) {
  Sandbox box;
  const TCliRun all = box.Run({"--list-presets"});
  EXPECT_EQ(all.ExitCode, 0);
  for (const char* format : {".aac", ".m4a", ".mp3", ".wav", ".opus", ".flac", ".ogg"}) {
    // The escaped leading dot makes each format's header match literally at the start of a line.
    EXPECT_TRUE(all.Out.contains(
        QRegularExpression(QString("^\\") + format, QRegularExpression::MultilineOption)))
        << format;
  }
  // With a format named, only that section is shown: its own header, numbered presets, and the
  // ones offered with --more-presets, but no other format's header.
  const TCliRun mp3 = box.Run({"--list-presets", "mp3"});
  EXPECT_EQ(mp3.ExitCode, 0);
  EXPECT_TRUE(mp3.Out.startsWith(".mp3 (MPEG-1 Audio Layer 3)")) << mp3.Out.toStdString();
  EXPECT_TRUE(mp3.Out.contains(" 0  Normal"));
  EXPECT_TRUE(mp3.Out.contains("with --more-presets"));
  EXPECT_TRUE(mp3.Out.contains("32  Preset:R3Mix"));
  EXPECT_FALSE(mp3.Out.contains(".m4a"));
  const TCliRun flac = box.Run({"--list-presets", "flac"});
  EXPECT_EQ(flac.ExitCode, 0);
  EXPECT_TRUE(flac.Out.startsWith(".flac (Free Lossless Audio Codec)")) << flac.Out.toStdString();
  EXPECT_TRUE(flac.Out.contains(" 2  Fast"));
  EXPECT_TRUE(flac.Out.contains(" 8  Level 0 (Fastest)"));
}

// Presets of the new formats by their labels, from both lists: the encoder gets each setting,
// so the lowest makes a smaller file than the highest.
TEST(Cli, ThePresetsOfTheNewFormatsReachTheirEncoders) {
  Sandbox box;
  box.Tone("a.wav", 2.0, {"-c:a", "pcm_s16le"});
  struct Case {
    const char* Format;
    QStringList Low, High;
  };
  // The lowest label of each list is run against the highest. -x is passed along with labels from
  // the second list; 'Extreme' is given without it.
  const Case cases[] = {
      {"opus", {"-p", "VBR - 32 kbit/s", "-x"}, {"-p", "Extreme"}},
      {"ogg", {"-p", "VBR Quality -1 (Lowest)", "-x"}, {"-p", "VBR Quality 10 (Highest)", "-x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Format);
    // sizes[0] holds the low preset's output size and sizes[1] the high one's.
    qint64 sizes[2] = {};
    for (int i = 0; i < 2; ++i) {
      QDir(box.out).removeRecursively();
      const TCliRun run = box.Run(QStringList{box.src, "-o", box.out, "-c", c.Format, "-q"} +
                                  (i == 0 ? c.Low : c.High));
      ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
      sizes[i] = QFileInfo(box.out + "/a." + c.Format).size();
    }
    // A zero size would mean no output was written, and the comparison below would prove nothing.
    EXPECT_GT(sizes[0], 0);
    EXPECT_LT(sizes[0], sizes[1]);
  }
}

TEST(Cli, HelpShowsHowToConvertAFolderToMp3AndVersionIsShown) {
  Sandbox box;
  const TCliRun help = box.Run({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  // The help contains the folder-to-mp3 example, and mentions the 'audio' type in its description
  // of types.
  EXPECT_TRUE(help.Out.contains("-c mp3 -a")) << help.Out.toStdString();
  EXPECT_TRUE(help.Out.contains("--convert F"));
  EXPECT_TRUE(help.Out.contains("audio (every audio")) << help.Out.toStdString();
  const TCliRun version = box.Run({"-V"});
  EXPECT_EQ(version.ExitCode, 0);
  // The whole of stdout must be the single line 'vorlind-cli X.Y.Z'.
  EXPECT_TRUE(version.Out.contains(QRegularExpression("^vorlind-cli \\d+\\.\\d+\\.\\d+\\n$")))
      << version.Out.toStdString();
}

// The help's own example, as a new user would run it.
TEST(Cli, TheHelpsFolderToMp3ExampleWorks) {
  Sandbox box;
  for (int i = 0; i < 12; ++i) {
    // Twelve tones alternate between 'Album 0' and 'Album 1', six in each.
    box.Tone(QStringLiteral("Album %1/t%2.ogg").arg(i % 2).arg(i), 0.3, {"-c:a", "libvorbis"});
  }
  const TCliRun run = box.Run({box.src, "-o", box.out, "-c", "mp3", "-a"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  // Outputs are flat without -k, but t0 to t11 are distinct names, so none collide and all twelve
  // must appear.
  EXPECT_EQ(FilesUnder(box.out).size(), 12);
}

// Parses stdout as one JSON object. A parse failure is recorded together with the raw output, and
// an empty object is returned, so later field checks fail rather than crash.
QJsonObject JsonOf(const TCliRun& run) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(run.Out.toUtf8(), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << run.Out.toStdString();
  return document.object();
}

// The output paths of a dry run's listing, in its order.
QStringList ListedPaths(const QString& listing) {
  // Matches listing lines such as '   ~1.2 MB  <path>': an indent, an optional '~', a size in KB
  // or MB, two spaces, then the path up to the end of the line. Lines of any other shape are
  // ignored.
  static const QRegularExpression line(QStringLiteral("^ +~?[\\d.]+ [KM]B  (.+)$"),
                                       QRegularExpression::MultilineOption);
  QStringList paths;
  for (auto it = line.globalMatch(listing); it.hasNext();) paths << it.next().captured(1);
  return paths;
}

// The "output" of each file of a JSON report, in its order.
QStringList ReportedOutputs(const QJsonObject& report) {
  // If 'files' is absent or is not an array, the list comes back empty.
  QStringList outputs;
  for (const QJsonValue& file : report["files"].toArray())
    outputs << file.toObject()["output"].toString();
  return outputs;
}

// Turns the absolute paths of a listing into paths relative to folder, the form FilesUnder's names
// take.
QStringList RelativeTo(const QString& folder, const QStringList& paths) {
  QStringList relative;
  for (const QString& path : paths) relative << QDir(folder).relativeFilePath(path);
  return relative;
}

// The file's inode number, or 0 when stat fails. An unchanged number shows a file was left in
// place rather than written again.
ino_t Inode(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Each spelling a user of such tools tries, and what it ends with; a usage error is one line.
TEST(CliOptions, BundledAttachedEqualsAndDoubleDashSpellingsAndTheirExitStatuses) {
  Sandbox box;
  box.Tone("a.wav", 0.3, {"-c:a", "pcm_s16le"});
  // A source whose name starts with '-', made at the sandbox root, the working directory, so it
  // can be named relatively.
  box.Tone(box.dir.filePath("-dash.ogg"), 0.3, {"-c:a", "libvorbis"});
  const QString o = box.out;
  struct Case {
    QStringList Arguments;
    int Status;
    QStringList Outputs;
    QString Says;
  };
  // The spellings covered: bundled short options ('-ak', and '-aqc wav' where the last letter
  // takes the next argument), attached values ('-cwav', '-o<path>', '-j0'), long options with '=',
  // and sources before or after options. '--' ends option parsing, so '-dash.ogg' becomes a
  // source; without it, the bundle fails at '-d'. '-nqo' runs with status 0 yet writes nothing.
  const Case cases[] = {
      {{box.src, "-c", "wav", "-ak", "-o", o}, 0, {"a.wav"}, ""},
      {{box.src, "-cwav", "-o" + o}, 0, {"a.wav"}, ""},
      {{box.src, "--convert=wav", "--dest=" + o}, 0, {"a.wav"}, ""},
      {{"-aqc", "wav", "-o", o, box.src}, 0, {"a.wav"}, ""},
      {{"-qo" + o, box.src}, 0, {"a.wav"}, ""},
      {{"-c", "wav", "-o", o, "--", "-dash.ogg"}, 0, {"-dash.wav"}, ""},
      {{box.src, "-nqo", o}, 0, {}, ""},
      {{"-c", "wav", "-o", o, "-dash.ogg"}, 2, {}, "unknown option '-d'"},
      {{box.src, "-o", o, "--bogus"}, 2, {}, "unknown option '--bogus'"},
      {{box.src, "-o", o, "-az"}, 2, {}, "unknown option '-z'"},
      {{box.src, "-o"}, 2, {}, "option '-o' needs a value"},
      {{box.src, "-o", o, "--all=yes"}, 2, {}, "option '--all' takes no value"},
      {{box.src, "-o", o, "-s", "lots"}, 2, {}, "--size takes a whole number of MB, not 'lots'"},
      {{box.src, "-o", o, "-c", "wav", "-e", "sometimes"},
       2,
       {},
       "--if-exists takes new, overwrite, skip or update"},
      {{box.src, "-o", o, "-e", "update"}, 2, {}, "--if-exists needs --convert"},
      {{box.src, "-o", o, "-j0"}, 2, {}, "--jobs takes a whole number from 1, not '0'"},
      {{box.src, "-o", o, "--seed=x"}, 2, {}, "--seed takes a whole number, not 'x'"},
      {{box.src, "-o", o, "--playlist", "a/b"},
       2,
       {},
       "--playlist takes a name without '/', not 'a/b'"},
      {{box.src, "-o", o, "--playlist="}, 2, {}, "--playlist takes a name without '/', not ''"},
      {{box.src, "-o", o, "--full-path"}, 2, {}, "--full-path needs --convert"},
      {{box.src, "-o", o, "--fill", "loose"}, 2, {}, "--fill takes plain or tight, not 'loose'"},
      {{box.src, "-o", o, "--max-per-folder=0"},
       2,
       {},
       "--max-per-folder takes a whole number from 1, not '0'"},
      {{box.src, "-o", o, "-ac", "wav", "--spread"},
       2,
       {},
       "--spread needs a random fill (not --all)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments.join(' ').toStdString());
    QDir(o).removeRecursively();
    const TCliRun run = box.Run(c.Arguments);
    EXPECT_EQ(run.ExitCode, c.Status) << run.Err.toStdString();
    EXPECT_EQ(FilesUnder(o), c.Outputs);
    if (c.Status == 2) {
      // A usage error is exactly one stderr line: program name, message, and a pointer to --help.
      EXPECT_EQ(run.Err, "vorlind-cli: " + c.Says + "; see vorlind-cli --help\n");
      EXPECT_FALSE(QFileInfo::exists(o));
    }
  }
}

TEST(Cli, KeepStructureKeepsTheFoldersBelowEachSourceAndFullPathTheWholePath) {
  Sandbox box;
  box.Tone("Rock/Album/a.ogg", 0.3, {"-c:a", "libvorbis"});
  box.Tone("b.ogg", 0.3, {"-c:a", "libvorbis"});
  // A file entry from outside src, whose output keeps only its own name under -k.
  const QString loose = box.Tone(box.dir.filePath("Loose/c.ogg"), 0.3, {"-c:a", "libvorbis"});
  const QString rock = box.src + "/Rock";
  // The whole path loses its leading '/', as a drive letter would go.
  const QString full = box.src.mid(1);
  struct Case {
    QStringList Arguments;
    QStringList Outputs;
  };
  // -k keeps the folders below each source, so a folder source keeps its inner path and a file
  // entry keeps just its name. --full-path rebuilds each source's whole absolute path below the
  // destination.
  const Case cases[] = {
      {{box.src, loose, "-k"}, {"Rock/Album/a.wav", "b.wav", "c.wav"}},
      {{rock, box.src + "/b.ogg", "-k"}, {"Album/a.wav", "b.wav"}},
      {{box.src, loose, "--full-path"},
       {full + "/Rock/Album/a.wav", full + "/b.wav", box.dir.path().mid(1) + "/Loose/c.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments.join(' ').toStdString());
    QDir(box.out).removeRecursively();
    // The options follow the sources.
    const TCliRun run = box.Run(c.Arguments + QStringList{"-o", box.out, "-c", "wav", "-q"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    QStringList expected = c.Outputs;
    expected.sort();
    EXPECT_EQ(FilesUnder(box.out), expected);
  }
}

// Every character FAT, exFAT and NTFS refuse, trailing dots and spaces of a folder, and two names
// that become one: in copy and convert mode.
TEST(Cli, SafeNamesMapWhatPlayersRefuseAndNumberTheCollisions) {
  Sandbox box;
  // 'x?' and 'x*' both become 'x_', the collision. 'Live. /t' makes a folder 'Live. ' whose
  // trailing dot and space must go. \x01 is a control character.
  const QStringList names = {
      "q?", "star*", "colon:",           "lt<",     "gt>", "quote\"", "pipe|", "back\\slash",
      "x?", "x*",    QString("ctl\x01"), "Live. /t"};
  for (const QString& name : names) box.Tone(name + ".wav", 0.2, {"-c:a", "pcm_s16le"});
  struct Case {
    QStringList Arguments;
    QStringList Outputs;
  };
  // In convert mode with -k, the collision gets a '(1)' number and the folder survives as 'Live'.
  // Copy mode flattens folders, giving 't.wav', and marks the collision 'x_ - Copy'.
  const Case cases[] = {
      {{"-c", "wav", "-k"},
       {"Live/t.wav", "back_slash.wav", "colon_.wav", "ctl_.wav", "gt_.wav", "lt_.wav", "pipe_.wav",
        "q_.wav", "quote_.wav", "star_.wav", "x_(1).wav", "x_.wav"}},
      {{"-s", "100"},
       {"back_slash.wav", "colon_.wav", "ctl_.wav", "gt_.wav", "lt_.wav", "pipe_.wav", "q_.wav",
        "quote_.wav", "star_.wav", "t.wav", "x_ - Copy.wav", "x_.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments.join(' ').toStdString());
    QDir(box.out).removeRecursively();
    const TCliRun run =
        box.Run(QStringList{box.src, "-o", box.out, "--safe-names", "-q"} + c.Arguments);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(FilesUnder(box.out), c.Outputs);
  }
}

// A real FAT file system, where the machine lets a test make and mount one.
TEST(Cli, OnAFatDestinationNamesAreSafeWithoutBeingAsked) {
  const QString mkfs = QStandardPaths::findExecutable("mkfs.vfat");
  // The test is skipped rather than failed where the formatting tool or permission to mount is
  // absent.
  if (mkfs.isEmpty()) GTEST_SKIP() << "mkfs.vfat is not installed (package dosfstools)";
  Sandbox box;
  const QString image = box.dir.filePath("fat.img");
  const QString mountPoint = box.dir.filePath("player");
  QDir().mkpath(mountPoint);
  {
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A 16 MiB image file, formatted whole as FAT below.
    ASSERT_TRUE(file.resize(16 * 1024 * 1024));
  }
  ASSERT_EQ(RunProgram(mkfs, {image}), 0);
  if (RunProgram("mount", {"-o", "loop", image, mountPoint}) != 0)
    GTEST_SKIP() << "this machine does not let the test mount a FAT image";
  // Unmounts on every exit after a successful mount, including failed assertions. Declared after
  // the Sandbox, it runs before the temporary folder is removed.
  const auto unmount = qScopeGuard([&] { RunProgram("umount", {mountPoint}); });
  box.Tone("q?.wav", 0.2, {"-c:a", "pcm_s16le"});
  box.Tone("star*.wav", 0.2, {"-c:a", "pcm_s16le"});
  for (const QStringList& mode : {QStringList{"-c", "wav"}, QStringList{"-s", "10"}}) {
    // Each mode writes into its own folder on the FAT volume, named by its first argument, '-c' or
    // '-s'.
    const QString out = mountPoint + "/" + mode.first();
    const TCliRun run = box.Run(QStringList{box.src, "-o", out, "-q"} + mode);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // No name-mapping option was given: the FAT destination alone turns '?' and '*' into '_'.
    EXPECT_EQ(FilesUnder(out), QStringList({"q_.wav", "star_.wav"}));
  }
}

// A dry run writes nothing and lists what the real run with the same seed writes.
TEST(Cli, ADryRunListsWhatTheRealRunWrites) {
  Sandbox box;
  // Twelve identical files: t00 at the top, odd numbers under A and even numbers under B.
  const QString first = box.Tone("t00.wav", 2.5, {"-c:a", "pcm_s16le"});
  for (int i = 1; i < 12; ++i) {
    const QString name =
        QStringLiteral("%1/t%2.wav").arg(i % 2 ? "A" : "B").arg(i, 2, 10, QChar('0'));
    QDir().mkpath(QFileInfo(box.src + "/" + name).path());
    ASSERT_TRUE(QFile::copy(first, box.src + "/" + name));
  }
  struct Case {
    QStringList Arguments;
    bool Exact;  // a random conversion only predicts its sizes: the fill may end elsewhere
  };
  // Copy picks and a full structured conversion are predicted exactly. A random conversion under a
  // 3 MB budget only knows its sizes after encoding, so only the common prefix of its listing and
  // its result is compared.
  const Case cases[] = {
      {{"-s", "2", "--seed", "5"}, true},
      {{"-c", "wav", "-k"}, true},
      {{"-c", "wav", "-s", "3", "--seed", "9", "-j", "1"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments.join(' ').toStdString());
    QDir(box.out).removeRecursively();
    const QStringList arguments = QStringList{box.src, "-o", box.out, "-q"} + c.Arguments;
    const TCliRun dry = box.Run(arguments + QStringList{"--dry-run"});
    ASSERT_EQ(dry.ExitCode, 0) << dry.Err.toStdString();
    // The dry run must not even create the destination folder.
    EXPECT_FALSE(QFileInfo::exists(box.out));
    EXPECT_TRUE(dry.Out.contains("Total: ")) << dry.Out.toStdString();
    const QStringList listed = ListedPaths(dry.Out);
    const TCliRun dryJson = box.Run(arguments + QStringList{"--dry-run", "--json"});
    // The text and JSON dry runs must name the same outputs in the same order.
    EXPECT_EQ(ReportedOutputs(JsonOf(dryJson)), listed);
    EXPECT_FALSE(QFileInfo::exists(box.out));

    const TCliRun real = box.Run(arguments + QStringList{"--json"});
    ASSERT_EQ(real.ExitCode, 0) << real.Err.toStdString();
    const QStringList written = ReportedOutputs(JsonOf(real));
    ASSERT_FALSE(written.isEmpty());
    // The listing stays in the program's order; a sorted relative copy is what compares with
    // FilesUnder.
    QStringList sortedListing = RelativeTo(box.out, listed);
    sortedListing.sort();
    if (c.Exact) {
      EXPECT_EQ(written, listed);
      EXPECT_EQ(FilesUnder(box.out), sortedListing);
    } else {
      // The same picks in the same order, as far as both go.
      const qsizetype common = std::min(written.size(), listed.size());
      EXPECT_EQ(written.mid(0, common), listed.mid(0, common));
    }
  }
}

TEST(Cli, ThePlaylistListsTheFilesOfTheRunInOrderAndTheReportCountsThem) {
  Sandbox box;
  for (const char* name : {"Rock/b.ogg", "Rock/a.ogg", "Jazz/c.ogg", "#d.ogg"})
    box.Tone(name, 0.3, {"-c:a", "libvorbis"});
  const QString broken = box.dir.filePath("broken.ogg");
  ASSERT_TRUE(WriteFile(broken, QByteArray(4000, 'x')));
  const QString playlist = box.out + "/My list.m3u8";

  const TCliRun run = box.Run(
      {box.src, broken, "-o", box.out, "-c", "mp3", "-k", "--playlist", "My list", "--json"});
  // The broken entry fails, so the run ends with status 1 although four files were converted.
  EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
  const QJsonObject report = JsonOf(run);
  EXPECT_EQ(report["done"].toInt(), 4);
  EXPECT_EQ(report["skipped"].toInt(), 0);
  EXPECT_EQ(report["mode"].toString(), "convert-all");
  EXPECT_EQ(report["destination"].toString(), box.out);
  EXPECT_EQ(report["playlist"].toString(), playlist);
  EXPECT_GT(report["bytes_written"].toDouble(), 0);
  EXPECT_GE(report["seconds"].toDouble(), 0);
  const QJsonArray failed = report["failed"].toArray();
  ASSERT_EQ(failed.size(), 1);
  EXPECT_EQ(failed[0].toObject()["source"].toString(), broken);
  EXPECT_TRUE(failed[0].toObject()["message"].toString().startsWith("Can't create stream from"));

  // Blank lines are dropped. The first line is the m3u header; every other line is an entry
  // relative to the destination.
  QStringList lines = QString::fromUtf8(ReadFile(playlist)).split('\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.takeFirst(), "#EXTM3U");
  QStringList entries;
  for (const QString& line : lines) {
    // cleanPath removes any './' so that each entry compares, in order, with the report's absolute
    // outputs.
    entries << QDir::cleanPath(box.out + "/" + line);
    EXPECT_TRUE(QFileInfo(box.out + "/" + line).isFile()) << line.toStdString();
  }
  EXPECT_EQ(entries, ReportedOutputs(report));
  // The '#' file is listed with a './' prefix, so a player does not read the line as a directive.
  EXPECT_TRUE(lines.contains("./#d.mp3"));

  // A run that converts nothing replaces the list with an empty one.
  const TCliRun again =
      box.Run({box.src, "-o", box.out, "-c", "mp3", "-k", "-e", "skip", "--playlist=My list"});
  EXPECT_EQ(again.ExitCode, 0) << again.Err.toStdString();
  EXPECT_EQ(ReadFile(playlist), "#EXTM3U\n");
}

TEST(Cli, UpdateConvertsAgainOnlyTheSourcesNewerThanTheirOutputs) {
  Sandbox box;
  const QStringList sources = {box.Tone("a.ogg", 0.3, {"-c:a", "libvorbis"}),
                               box.Tone("b.ogg", 0.3, {"-c:a", "libvorbis"}),
                               box.Tone("c.ogg", 0.3, {"-c:a", "libvorbis"})};
  // -k and a fixed destination, so the second run finds each output under the same name.
  const QStringList arguments = {box.src, "-o", box.out, "-c", "wav", "-k", "--json"};
  const TCliRun first = box.Run(arguments + QStringList{"-e", "update"});
  ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
  EXPECT_EQ(JsonOf(first)["done"].toInt(), 3);
  QList<ino_t> inodes;
  // Inode numbers of the first outputs, used to tell files left alone from files written again.
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) inodes << Inode(box.out + "/" + name);

  // b's source changes after its output was written.
  QFile touched(sources[1]);
  ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
  // Moving b's modification time a full minute ahead puts it after its output's, whatever the file
  // system's time resolution.
  ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60),
                                  QFileDevice::FileModificationTime));
  touched.close();

  const TCliRun update = box.Run(arguments + QStringList{"-e", "update"});
  ASSERT_EQ(update.ExitCode, 0) << update.Err.toStdString();
  const QJsonObject report = JsonOf(update);
  // Only b is converted again; a and c are counted as skipped.
  EXPECT_EQ(report["done"].toInt(), 1);
  EXPECT_EQ(report["skipped"].toInt(), 2);
  EXPECT_EQ(ReportedOutputs(report), QStringList{box.out + "/b.wav"});
  EXPECT_EQ(FilesUnder(box.out), QStringList({"a.wav", "b.wav", "c.wav"}));
  // a and c keep their inodes; b's output is a new file.
  EXPECT_EQ(Inode(box.out + "/a.wav"), inodes[0]);
  EXPECT_NE(Inode(box.out + "/b.wav"), inodes[1]);
  EXPECT_EQ(Inode(box.out + "/c.wav"), inodes[2]);
  EXPECT_NEAR(DecodedSeconds(box.out + "/b.wav"), 0.3, 0.1);
}

TEST(Cli, HelpNamesEveryOptionOnceInGroupsWithThreeExamplesWithin80Columns) {
  Sandbox box;
  const TCliRun help = box.Run({"-h"});
  ASSERT_EQ(help.ExitCode, 0);
  QStringList options;
  int examples = 0;
  // An option line has two spaces and then either a short form with a comma followed directly by
  // the long name, or a long name after four or five more spaces, optionally after a short form.
  // Only one group matches, so joining both captures gives the long name.
  static const QRegularExpression optionLine("^  (?:-\\w, )?    ?(--[\\w-]+)|^  -\\w, (--[\\w-]+)");
  for (const QString& line : help.Out.split('\n')) {
    EXPECT_LE(line.size(), 80) << line.toStdString();
    const QRegularExpressionMatch match = optionLine.match(line);
    if (match.hasMatch()) options << match.captured(1) + match.captured(2);
    // An example line is indented two spaces and starts with the program name; exactly three are
    // expected.
    if (line.startsWith("  vorlind-cli ")) ++examples;
  }
  EXPECT_EQ(examples, 3);
  // The set drops duplicates, so a smaller set size means an option was listed twice.
  EXPECT_EQ(options.size(), QSet<QString>(options.begin(), options.end()).size())
      << options.join(' ').toStdString();
  for (const char* option :
       {"--dest",          "--types",        "--convert",  "--size",         "--all",
        "--dry-run",       "--seed",         "--preset",   "--more-presets", "--if-exists",
        "--delete-source", "--cover-max",    "--jobs",     "--priority",     "--keep-structure",
        "--full-path",     "--safe-names",   "--playlist", "--json",         "--quiet",
        "--shutdown",      "--list-presets", "--help",     "--version"})
    EXPECT_TRUE(options.contains(option)) << option;
  // The manual page describes each of them.
  const QString page =
      QString::fromUtf8(ReadFile(VORLIND_TEST_SOURCE_DIR "/../docs/vorlind-cli.1"));
  for (const QString& option : options) {
    // roff writes a hyphen as '\-', so --dest appears in the page as '\-\-dest'.
    const QString escaped = "\\-\\-" + option.mid(2);
    // The option must appear on a .B, .BR or .BI line, the macros that set option names in bold.
    EXPECT_TRUE(
        page.contains(QRegularExpression("^\\.(?:BR?|BI) .*" + QRegularExpression::escape(escaped),
                                         QRegularExpression::MultilineOption)))
        << option.toStdString();
  }
  // Each group heading stands on a line of its own.
  for (const char* group : {"\nSources and destination:\n", "\nWhat to do:\n", "\nConversion:\n",
                            "\nOutput:\n", "\nRun:\n", "\nExamples:\n"})
    EXPECT_TRUE(help.Out.contains(group)) << group;
}

// The fill options through the program: whole albums, tight to the budget, in numbered folders,
// and a second fill into the same destination that places nothing the first one did, until the
// destination's history is forgotten.
TEST(Cli, AFillTakesWholeAlbumsTightlyInNumberedFoldersAndRemembersWhatItPlaced) {
  Sandbox box;
  // Maps each source path to its album folder, used to check that albums are taken whole.
  QMap<QString, QString> albumOf;  // source -> its album folder
  for (const char* artist : {"Ann", "Bo", "Cy"}) {
    for (const char* album : {"One", "Two"}) {
      for (int track = 1; track <= 3; ++track) {
        const QString name = QStringLiteral("%1/%2/%3.wav").arg(artist, album).arg(track);
        // 0.1 s to 0.9 s: 35 KB to 310 KB, 6.3 MB in all.
        const double seconds = 0.1 + 0.1 * ((track * 7 + int(albumOf.size()) * 3) % 9);
        albumOf.insert(box.Tone(name, seconds, {"-c:a", "pcm_s16le"}),
                       box.src + "/" + artist + "/" + album);
      }
    }
  }
  // Every fill uses the same seed, a 1 MB budget, tight fill, whole albums, history and at most
  // four files per folder. It returns the sources the JSON report lists, in order.
  const auto fill = [&](const QStringList& extra) {
    const TCliRun run =
        box.Run(QStringList{box.src, "-o", box.out, "-s", "1", "--seed", "5", "--fill", "tight",
                            "--albums", "--history", "--max-per-folder", "4", "--json"} +
                extra);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    QStringList sources;
    for (const QJsonValue& file : JsonOf(run)["files"].toArray())
      sources << file.toObject()["source"].toString();
    return sources;
  };

  const QStringList first = fill({});
  ASSERT_FALSE(first.isEmpty());
  qint64 bytes = 0;
  QMap<QString, int> perFolder;
  for (const QString& output : FilesUnder(box.out)) {
    bytes += QFileInfo(box.out + "/" + output).size();
    ++perFolder[QFileInfo(output).path()];
  }
  // The 1 MB budget must hold for the bytes actually written.
  EXPECT_LE(bytes, 1024 * 1024);
  for (auto it = perFolder.cbegin(); it != perFolder.cend(); ++it) {
    // Outputs go only into numbered folders 001 to 003, with at most four files in each.
    EXPECT_TRUE(it.key() == "001" || it.key() == "002" || it.key() == "003")
        << it.key().toStdString();
    EXPECT_LE(it.value(), 4);
  }
  // Albums whole: every track of an album taken, or none.
  for (const QString& source : first) EXPECT_EQ(first.count(source), 1);
  for (const QString& album : QSet<QString>(albumOf.cbegin(), albumOf.cend())) {
    const int taken = int(std::count_if(
        first.begin(), first.end(), [&](const QString& s) { return albumOf.value(s) == album; }));
    EXPECT_TRUE(taken == 0 || taken == 3) << album.toStdString() << " " << taken;
  }

  // Only the output folder goes; the history in the data folder stays, so the second fill may pick
  // only files the first did not.
  QDir(box.out).removeRecursively();
  const QStringList second = fill({});
  ASSERT_FALSE(second.isEmpty());
  for (const QString& source : second) EXPECT_FALSE(first.contains(source)) << source.toStdString();

  // Forgetting alone: the next fill may place the first fill's files again, picking as it did.
  const TCliRun forget = box.Run({"-o", box.out, "--forget-history", "-q"});
  EXPECT_EQ(forget.ExitCode, 0) << forget.Err.toStdString();
  // Forgetting empties the data folder where the history was kept.
  EXPECT_EQ(FilesUnder(box.dir.filePath("data")), QStringList());
  QDir(box.out).removeRecursively();
  // The same seed with no history gives back the first fill's picks in the same order.
  EXPECT_EQ(fill({}), first);
}

}  // namespace
}  // namespace vorlind::test
