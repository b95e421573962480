// Faults and odd inputs on the real programs: vorlind-cli with the real or stand-in encoders,
// real files, links, FIFOs and small file systems. After every case the sources are whole (or
// in the trash by the user's choice), nothing hidden or partial is left, and the message says
// what happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/tree_listing.h"

namespace vorlind::test {
namespace {

// Tones made once for the whole program: ffmpeg is the slow part.
QString Tone(const char* name, double seconds, const QStringList& codec) {
  static QTemporaryDir fixtures;
  const QString path = fixtures.filePath(QString::fromUtf8(name));
  if (!QFile::exists(path)) {
    EXPECT_TRUE(MakeTone(path, seconds, codec)) << name;
  }
  return path;
}
QString Ogg() { return Tone("tone.ogg", 1.0, {"-c:a", "libvorbis"}); }
QString Wav() { return Tone("tone.wav", 1.0, {"-c:a", "pcm_s16le"}); }

using TRun = TProcessRun;

// A sandbox with its own settings, trash and shutdown command. With stand-in encoders the
// program runs from a folder of its own, whose plugins/ holds them.
struct Sandbox {
  QTemporaryDir dir;
  QString src = dir.filePath("Music");
  QString out = dir.filePath("out");
  QString home = dir.filePath("home");
  QString trash = dir.filePath("home/.local/share/Trash/files");
  QString program = test::ProgramFolder() + "vorlind-cli";
  QMap<QString, QByteArray> sources;  // path -> content before the run

  Sandbox() { QDir().mkpath(src); }
  ~Sandbox() {
    EXPECT_EQ(WorkFilesUnder(dir.path()), QStringList()) << "hidden or partial files were left";
  }

  QString Add(const QString& relative, const QString& fixture) {
    const QString path = src + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(QFile::copy(fixture, path));
    sources[path] = ReadFile(path);
    return path;
  }

  // A program folder of its own: the real vorlind-cli beside plugins/lame (a script) and the
  // real faac.
  void StandInLame(const QByteArray& script) {
    const QString folder = dir.filePath("program");
    QDir().mkpath(folder + "/plugins");
    program = folder + "/vorlind-cli";
    ASSERT_TRUE(QFile::copy(test::ProgramFolder() + "vorlind-cli", program));
    ASSERT_TRUE(WriteFile(folder + "/plugins/lame", "#!/bin/bash\n" + script));
    QFile::setPermissions(folder + "/plugins/lame",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::link(test::ProgramFolder() + "plugins/faac", folder + "/plugins/faac");
  }

  void Start(QProcess& process, const QStringList& arguments) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("VORLIND_SHUTDOWN_COMMAND", "true");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    process.start(program, arguments + QStringList{"-q"});
  }

  TRun Run(const QStringList& arguments) const {
    QProcess process;
    Start(process, arguments);
    return FinishProcess(process);
  }

  // Every source is whole where it was, or, when the user asked for deletion, whole in the trash.
  void ExpectSourcesKept(bool trashAllowed) const {
    QList<QByteArray> trashed;
    for (const QString& name : QDir(trash).entryList(QDir::Files))
      trashed << ReadFile(trash + "/" + name);
    for (auto it = sources.begin(); it != sources.end(); ++it) {
      const bool inPlace = QFile::exists(it.key()) && ReadFile(it.key()) == it.value();
      const bool inTrash = trashAllowed && trashed.contains(it.value());
      EXPECT_TRUE(inPlace || inTrash) << it.key().toStdString() << " was lost";
    }
  }

  int Trashed() const { return int(QDir(trash).entryList(QDir::Files).size()); }
};

double DecodedSeconds(const QString& path) {
  const qint64 bytes = DecodedBytes(path);
  return bytes < 0 ? -1 : double(bytes) / (44100.0 * 4);
}

// The files of a folder (not below it) that are new outputs: those not among the sources.
QStringList Outputs(const Sandbox& box, const QString& folder) {
  QStringList outputs;
  for (const QString& name : QDir(folder).entryList(QDir::Files)) {
    const QString path = folder + "/" + name;
    if (!box.sources.contains(path) || ReadFile(path) != box.sources[path]) outputs << name;
  }
  return outputs;
}

// Mounts a file system for a test and unmounts it at the end; not every machine lets a test
// mount, so a failed mount skips the case.
struct Mount {
  QString target;
  bool ok = false;
  Mount(const char* source, const QString& where, const char* type, unsigned long flags,
        const char* data)
      : target(where) {
    QDir().mkpath(where);
    ok = ::mount(source, where.toUtf8().constData(), type, flags, data) == 0;
  }
  ~Mount() {
    if (ok) ::umount2(target.toUtf8().constData(), MNT_DETACH);
  }
};

// The destination is the source folder: song.ogg's output song.wav must never replace the
// source song.wav, whether it waits or is done, under every policy, with and without deletion.
TEST(Faults, TheSourceFolderAsDestinationNeverLosesASource) {
  struct Case {
    const char* Policy;
    bool Delete;
    int Outputs;  // new files in the folder
  };
  const Case cases[] = {{"new", false, 2},      {"new", true, 2},   {"overwrite", false, 2},
                        {"overwrite", true, 2}, {"skip", false, 0}, {"skip", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Policy) + (c.Delete ? " delete" : ""));
    Sandbox box;
    box.Add("song.ogg", Ogg());
    box.Add("song.wav", Wav());
    QStringList args{box.src, "-o", box.src, "-c", "wav", "-a", "-e", c.Policy};
    if (c.Delete) args << "--delete-source";
    const TRun run = box.Run(args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    box.ExpectSourcesKept(c.Delete);
    const QStringList outputs = Outputs(box, box.src);
    EXPECT_EQ(outputs.size(), c.Outputs) << outputs.join(' ').toStdString();
    for (const QString& name : outputs) EXPECT_GT(DecodedSeconds(box.src + "/" + name), 0.9);
    EXPECT_EQ(box.Trashed(), c.Delete ? c.Outputs : 0);
  }
}

TEST(Faults, TwoSourcesOfOneNameNeverShareAnOutput) {
  Sandbox box;
  box.Add("rock/a.ogg", Ogg());
  box.Add("jazz/a.wav", Wav());
  const TRun run = box.Run({box.src, "-o", box.out, "-c", "mp3", "-a", "-e", "overwrite"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(FilesUnder(box.out), QStringList({"a(1).mp3", "a.mp3"}));
  box.ExpectSourcesKept(false);
}

// "The same file" is the same inode: a hard link or a bind mount of the source is the source.
TEST(Faults, AHardLinkOrBindMountOfTheSourceIsTheSource) {
  {
    SCOPED_TRACE("hard link");
    Sandbox box;
    const QString source = box.Add("x.wav", Wav());
    QDir().mkpath(box.out);
    ASSERT_EQ(::link(source.toUtf8().constData(), (box.out + "/x.wav").toUtf8().constData()), 0);
    const TRun run =
        box.Run({box.src, "-o", box.out, "-c", "wav", "-a", "-e", "overwrite", "--delete-source"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(ReadFile(box.out + "/x.wav"), box.sources[source]);  // the link still holds it
    EXPECT_EQ(FilesUnder(box.out), QStringList({"x(1).wav", "x.wav"}));
    box.ExpectSourcesKept(true);
  }
  {
    SCOPED_TRACE("bind mount");
    Sandbox box;
    box.Add("a.ogg", Ogg());
    box.Add("a.wav", Wav());
    const Mount bind(box.src.toUtf8().constData(), box.dir.filePath("bound"), nullptr, MS_BIND,
                     nullptr);
    if (!bind.ok) GTEST_SKIP() << "this machine does not let the test bind-mount a folder";
    const TRun run = box.Run({box.src, "-o", bind.target, "-c", "wav", "-a", "-e", "overwrite"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    box.ExpectSourcesKept(false);
    EXPECT_EQ(Outputs(box, box.src).size(), 2);
  }
}

// A link at the output's name is never written through: it counts as an existing file, and
// Overwrite replaces the link itself.
TEST(Faults, ALinkAtTheOutputNameIsNeverWrittenThrough) {
  struct Case {
    const char* Policy;
    bool Dangling;
    QStringList Expected;  // in out/, besides the link when it stays
    bool LinkStays;
  };
  const Case cases[] = {
      {"overwrite", true, {"song.mp3"}, false},
      {"new", true, {"song(1).mp3", "song.mp3"}, true},
      {"skip", true, {"song.mp3"}, true},
      {"overwrite", false, {"song.mp3"}, false},
      {"new", false, {"song(1).mp3", "song.mp3"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Policy) + (c.Dangling ? " dangling" : " to a file"));
    Sandbox box;
    box.Add("song.ogg", Ogg());
    const QString elsewhere = box.dir.filePath("elsewhere/target.mp3");
    QDir().mkpath(QFileInfo(elsewhere).path());
    if (!c.Dangling) {
      ASSERT_TRUE(WriteFile(elsewhere, "not yours"));
    }
    QDir().mkpath(box.out);
    ASSERT_TRUE(QFile::link(elsewhere, box.out + "/song.mp3"));
    const TRun run = box.Run({box.src, "-o", box.out, "-c", "mp3", "-a", "-e", c.Policy});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(QDir(box.out).entryList(QDir::Files | QDir::System), c.Expected);
    EXPECT_EQ(QFileInfo(box.out + "/song.mp3").isSymLink(), c.LinkStays);
    if (c.Dangling) {
      EXPECT_FALSE(QFileInfo::exists(elsewhere)) << "written through the link";
    } else {
      EXPECT_EQ(ReadFile(elsewhere), "not yours");
    }
    box.ExpectSourcesKept(false);
  }
}

// A FIFO, a socket or a folder named like audio is reported and skipped, never opened in a way
// that blocks; the run goes on, and nothing counts as failed.
TEST(Faults, SourcesThatAreNotRegularFilesAreReportedAndSkipped) {
  Sandbox box;
  box.Add("good.ogg", Ogg());
  ASSERT_EQ(::mkfifo((box.src + "/pipe.wav").toUtf8().constData(), 0600), 0);
  QDir().mkpath(box.src + "/folder.wav");
  const TRun run = box.Run({box.src, "-o", box.out, "-c", "mp3", "-a"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("Not a regular file: " + box.src + "/pipe.wav"))
      << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("Not a regular file: " + box.src + "/folder.wav"));
  EXPECT_TRUE(run.Err.contains("Converted 1 file(s), skipped 2")) << run.Err.toStdString();
  EXPECT_EQ(FilesUnder(box.out), QStringList{"good.mp3"});
  box.ExpectSourcesKept(false);
}

// Encoders that misbehave: the source always stays, nothing is left, the message says why.
TEST(Faults, EncodersThatEndWellWithoutAUsableOutputAreFailures) {
  struct Case {
    const char* Name;
    QByteArray Script;  // the output path is the last argument
    const char* Message;
  };
  const Case cases[] = {
      {"no output", "cat >/dev/null\nexit 0\n", "Its output is empty or cannot be decoded."},
      {"a tag only",
       "cat >/dev/null\nprintf 'ID3\\x03\\x00\\x00\\x00\\x00\\x00\\x00' >\"${@: -1}\"\nexit 0\n",
       "Its output is empty or cannot be decoded."},
      {"killed mid-file", "head -c 50000 | /usr/bin/lame --quiet - \"${@: -1}\"\nkill -9 $$\n",
       "Encoder failed on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Sandbox box;
    box.StandInLame(c.Script);
    const QString source = box.Add("a.ogg", Ogg());
    const TRun run = box.Run({box.src, "-o", box.out, "-c", "mp3", "-a", "--delete-source"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains("Encoder failed on " + source)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(c.Message)) << run.Err.toStdString();
    EXPECT_EQ(FilesUnder(box.out), QStringList());
    box.ExpectSourcesKept(false);
  }
}

// An output that decodes but lasts less than its source does not let the source go.
TEST(Faults, AShortOutputKeepsItsSourceDespiteDeleteSource) {
  Sandbox box;
  box.StandInLame("head -c 60000 | /usr/bin/lame --quiet - \"${@: -1}\"\ncat >/dev/null\n");
  const QString source = box.Add("long.ogg", Tone("long.ogg", 4.0, {"-c:a", "libvorbis"}));
  const TRun run = box.Run({box.src, "-o", box.out, "-c", "mp3", "-a", "--delete-source"});
  EXPECT_TRUE(run.Err.contains("Source file kept: " + source)) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("the source 4.0 s")) << run.Err.toStdString();
  EXPECT_EQ(ReadFile(source), box.sources[source]);
  EXPECT_EQ(box.Trashed(), 0);
}

// An encoder that stops reading: SIGTERM and Ctrl+C end the run at once, the encoder with it.
TEST(Faults, AStalledEncoderNeverHoldsTheProgram) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    Sandbox box;
    const QString pidFile = box.dir.filePath("encoder.pid");
    box.StandInLame("echo $$ >" + pidFile.toUtf8() + "\nexec sleep 600\n");
    box.Add("a.wav", Tone("long.wav", 20.0, {"-c:a", "pcm_s16le"}));
    QProcess process;
    box.Start(process, {box.src, "-o", box.out, "-c", "mp3", "-a"});
    ASSERT_TRUE(process.waitForStarted());
    // Until the encoder runs and the pipe to it has filled.
    while (!QFile::exists(pidFile) && process.state() == QProcess::Running)
      process.waitForFinished(50);
    process.waitForFinished(1500);
    ASSERT_EQ(process.state(), QProcess::Running);
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(::kill(pid_t(process.processId()), signal), 0);
    ASSERT_TRUE(process.waitForFinished(20000)) << "the program hangs";
    std::cout << "ended " << clock.elapsed() << " ms after the signal\n";
    EXPECT_EQ(process.exitCode(), 130);
    const pid_t encoder = pid_t(ReadFile(pidFile).trimmed().toInt());
    ASSERT_GT(encoder, 0);
    EXPECT_NE(::kill(encoder, 0), 0) << "the encoder still runs";
    EXPECT_EQ(FilesUnder(box.out), QStringList());
    box.ExpectSourcesKept(false);
  }
}

// The slider's priority reaches this program's encoder only, never another program's process
// of the same name.
TEST(Faults, PriorityLeavesAnotherProgramsLameAlone) {
  Sandbox box;
  const QString theirs = box.dir.filePath("other/lame");
  QDir().mkpath(QFileInfo(theirs).path());
  ASSERT_TRUE(QFile::copy("/bin/sleep", theirs));
  QProcess other;
  other.start(theirs, {"600"});
  ASSERT_TRUE(other.waitForStarted());
  box.Add("a.ogg", Ogg());
  const TRun run = box.Run({box.src, "-o", box.out, "-c", "mp3", "-a", "--priority", "idle"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  QFile stat(QStringLiteral("/proc/%1/stat").arg(other.processId()));
  ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
  const QByteArray line = stat.readAll();
  EXPECT_EQ(line.mid(line.lastIndexOf(')') + 2).split(' ').value(16).toInt(), 0);
  other.kill();
  other.waitForFinished();
}

// Names that are not UTF-8 cannot be carried; they are listed, never dropped in silence.
TEST(Faults, NamesThatCannotBeReadAreListedAndCountAsFailed) {
  Sandbox box;
  box.Add("good.ogg", Ogg());
  const std::string raw = QFile::encodeName(box.src).toStdString() + "/caf\xe9.wav";
  std::filesystem::copy_file(QFile::encodeName(Wav()).toStdString(), raw);
  const TRun run = box.Run({box.src, "-o", box.out, "-c", "mp3", "-a"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.contains("These files have names that cannot be read and were left out:\n" +
                               box.src + "/caf\\xE9.wav"))
      << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("Converted 1 file(s), 1 failed")) << run.Err.toStdString();
  EXPECT_EQ(FilesUnder(box.out), QStringList{"good.mp3"});
  EXPECT_TRUE(std::filesystem::exists(raw));
}

// Messages that say what happened: a read-only destination, a full disk, a name too long.
TEST(Faults, ReadOnlyDestinationSaysSo) {
  Sandbox box;
  box.Add("a.ogg", Ogg());
  const Mount ro("tmpfs", box.out, "tmpfs", MS_RDONLY, "size=8m");
  if (!ro.ok) GTEST_SKIP() << "this machine does not let the test mount a file system";
  for (const QStringList& mode : {QStringList{"-c", "mp3", "-a"}, QStringList{}}) {
    const TRun run = box.Run(QStringList{box.src, "-o", box.out} + mode);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains("Can't write to destination folder: " + box.out +
                                 "\n\nRead-only file system"))
        << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains("Not enough free space"));
  }
  box.ExpectSourcesKept(false);
}

TEST(Faults, AFullDiskGivesTheSystemsReasonAndLeavesNothing) {
  Sandbox box;
  const QString source = box.Add("big.wav", Tone("big.wav", 45.0, {"-c:a", "pcm_s16le"}));
  box.Add("small.ogg", Ogg());
  const Mount small("tmpfs", box.out, "tmpfs", 0, "size=6m");
  if (!small.ok) GTEST_SKIP() << "this machine does not let the test mount a file system";
  const TRun run = box.Run({box.src, "-o", box.out, "-c", "wav", "-a", "--delete-source"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.contains("Encoder failed on " + source + "\n\nNo space left on device"))
      << run.Err.toStdString();
  EXPECT_EQ(FilesUnder(box.out), QStringList{"small.wav"});
  EXPECT_EQ(ReadFile(source), box.sources[source]);
  box.ExpectSourcesKept(true);
}

TEST(Faults, ANameTooLongGivesOneMessageAndTheRunGoesOn) {
  Sandbox box;
  const QString name = QString(251, QChar('n')) + ".ogg";  // 255 bytes
  const QString longSource = box.Add(name, Ogg());
  box.Add("short.ogg", Ogg());
  // Taken, so that the numbered name "(1)" would pass the file system's limit.
  ASSERT_TRUE(WriteFile(box.out + "/" + QString(251, QChar('n')) + ".mp3", "old"));
  const TRun run = box.Run({box.src, "-o", box.out, "-c", "mp3", "-a"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err.count("Can't create file "), 1) << run.Err.toStdString();
  // Nothing else is said: no warning for every name tried.
  EXPECT_EQ(run.Err.count('\n'), 4) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("File name too long")) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("Converted 1 file(s), 1 failed")) << run.Err.toStdString();
  EXPECT_TRUE(QFile::exists(box.out + "/short.mp3"));
  box.ExpectSourcesKept(false);
  (void)longSource;
}

}  // namespace
}  // namespace vorlind::test
