/*
 * Runs the desktop-session and running-program backends against a sandbox. Environment variables
 * point the home, data folder and shutdown command at temporary places, so trash moves, shutdown
 * runs and default-application lookups touch only test directories. Each test sets its variables
 * with ScopedEnv before it makes a DesktopSession, and they are put back when the scope ends. The
 * other tests check that a rename refusing taken names reports errno values, and check the folder
 * and file name of the running executable.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <cerrno>

#include "backends/system/desktop_session.h"
#include "backends/system/running_program.h"
#include "core/batch/file_info.h"
#include "support/scoped_env.h"
#include "support/tree_listing.h"

namespace vorlind {
namespace {

// Sets an environment variable for one scope and puts the old value back.
using test::ScopedEnv;

using test::ReadFile;
using test::WriteFile;

// Home and data folder inside the sandbox, so that the trash used is ours.
TEST(DesktopSession, MovesToTheHomeTrashWithItsRecord) {
  // Declared before the ScopedEnv objects, so HOME and XDG_DATA_HOME are put back before the
  // directory they point into is removed.
  QTemporaryDir dir;
  const QByteArray home = dir.filePath("home").toUtf8();
  const QByteArray data = dir.filePath("home/.local/share").toUtf8();
  // The value is passed by address, so the byte arrays are declared first and outlive the
  // ScopedEnv that uses them.
  ScopedEnv homeEnv("HOME", &home);
  ScopedEnv dataEnv("XDG_DATA_HOME", &data);
  // Two files share one name in different folders, so the second move into the trash must find a
  // new name.
  const QString first = dir.filePath("home/Music/my song.ogg");
  const QString second = dir.filePath("home/Other/my song.ogg");
  ASSERT_TRUE(WriteFile(first, "one"));
  ASSERT_TRUE(WriteFile(second, "two"));

  DesktopSession session;
  EXPECT_TRUE(session.MoveToTrash(first));
  EXPECT_TRUE(session.MoveToTrash(second));
  EXPECT_FALSE(QFile::exists(first));
  EXPECT_FALSE(QFile::exists(second));
  const QString trash = QString::fromUtf8(data) + "/Trash";
  EXPECT_EQ(ReadFile(trash + "/files/my song.ogg"), "one");
  // The name clash is settled by putting ".2" before the extension: "my song.ogg" is taken, so the
  // second file becomes "my song.2.ogg", and its record is that name plus ".trashinfo".
  EXPECT_EQ(ReadFile(trash + "/files/my song.2.ogg"), "two");
  const QByteArray record = ReadFile(trash + "/info/my song.2.ogg.trashinfo");
  // Path holds the original absolute path percent-encoded with '/' left alone, so the space shows
  // as %20. The deletion date is only required to follow, since its value changes from run to run.
  EXPECT_TRUE(record.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(second, "/") +
                                "\nDeletionDate="))
      << record.constData();
  EXPECT_FALSE(session.MoveToTrash(first));  // nothing left to move
  // No "files" folder may appear under the working directory, so the trash was not placed relative
  // to it.
  EXPECT_FALSE(QDir(QDir::currentPath() + "/files").exists());
}

// The data folder is a regular file, so no Trash folder can be made under it. MoveToTrash still
// succeeds and the file is gone: it is removed instead.
TEST(DesktopSession, RemovesWhereNoTrashCanBeMade) {
  QTemporaryDir dir;
  ASSERT_TRUE(WriteFile(dir.filePath("home/not-a-folder"), "x"));
  const QByteArray home = dir.filePath("home").toUtf8();
  const QByteArray data = dir.filePath("home/not-a-folder").toUtf8();
  ScopedEnv homeEnv("HOME", &home);
  ScopedEnv dataEnv("XDG_DATA_HOME", &data);
  const QString file = dir.filePath("home/song.ogg");
  ASSERT_TRUE(WriteFile(file, "tune"));

  DesktopSession session;
  EXPECT_TRUE(session.MoveToTrash(file));
  EXPECT_FALSE(QFile::exists(file));
}

TEST(DesktopSession, ShutdownRunsTheInjectedCommandWithoutAShell) {
  QTemporaryDir dir;
  const QString flag = dir.filePath("powered-off");
  // A shell would create a second file from the ';'.
  const QByteArray command = ("touch  " + flag + "\t" + flag + ";x").toUtf8();
  // The command holds two spaces and a tab between its words, and its last argument holds a ';'.
  ScopedEnv env("VORLIND_SHUTDOWN_COMMAND", &command);
  DesktopSession session;
  QString error = "untouched";
  // On success the error text is left exactly as it was passed in.
  EXPECT_TRUE(session.Shutdown(&error));
  EXPECT_EQ(error, "untouched");
  EXPECT_TRUE(QFile::exists(flag));
  // The ';' reached touch as part of an argument, so a file whose name ends in ";x" was created.
  EXPECT_TRUE(QFile::exists(flag + ";x"));
  // There are exactly two files. The run of blanks gave no empty argument, since touch would have
  // failed on one and Shutdown would have returned false.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(DesktopSession, ShutdownReportsCommandsThatFail) {
  QTemporaryDir dir;
  // The failing commands are a program that exits with a nonzero status, a path that does not
  // exist, an empty string, and blanks that leave no program once split.
  const QByteArray cases[] = {"false", dir.filePath("no-such-program").toUtf8(), "", "   "};
  for (const QByteArray& command : cases) {
    ScopedEnv env("VORLIND_SHUTDOWN_COMMAND", &command);
    DesktopSession session;
    QString error;
    // Each failure fills in the error text. A null error pointer must also be accepted, and
    // Shutdown still returns false.
    EXPECT_FALSE(session.Shutdown(&error)) << command.constData();
    EXPECT_FALSE(error.isEmpty()) << command.constData();
    EXPECT_FALSE(session.Shutdown(nullptr)) << command.constData();
  }
}

// Only the command is looked at here: Shutdown itself is never run without an injected one.
TEST(DesktopSession, WithoutInjectionTheCommandIsSystemctlPoweroff) {
  // A null value unsets the variable for this scope, so the built-in command is returned.
  ScopedEnv env("VORLIND_SHUTDOWN_COMMAND", nullptr);
  EXPECT_EQ(DesktopSession::ShutdownCommand(), QStringList({"systemctl", "poweroff"}));
}

TEST(DesktopSession, OpenCommandIsTheDesktopDefaultApplicationsExecLine) {
  QTemporaryDir data;
  const QByteArray dataPath = data.path().toUtf8();
  ScopedEnv dataEnv("XDG_DATA_HOME", &dataPath);
  // The config location is not redirected here. The test goes on only if the environment already
  // places it under the temporary directory, so the real settings are never overwritten.
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  ASSERT_TRUE(config.startsWith(QDir::tempPath())) << "settings must point at a sandbox";
  // For audio/flac, missing.desktop comes first in Default Applications and has no file, so the
  // lookup must pass over it to vorlind-player.desktop. The Added Associations entry for the same
  // type does not win.
  ASSERT_TRUE(
      WriteFile(config + "/mimeapps.list",
                "[Added Associations]\naudio/flac=other.desktop;\n"
                "[Default Applications]\naudio/flac=missing.desktop;vorlind-player.desktop;\n"));
  // The entry lies in the subfolder "vorlind", and mimeapps.list names it vorlind-player.desktop:
  // the folder separator becomes a dash in the desktop file id.
  ASSERT_TRUE(
      WriteFile(data.path() + "/applications/vorlind/player.desktop",
                "[Desktop Entry]\nType=Application\nName=Player\nExec=vorlind-player --play %U\n"));
  ASSERT_TRUE(WriteFile(data.path() + "/applications/other.desktop",
                        "[Desktop Entry]\nType=Application\nExec=other %f\n"));
  // A type with no default comes from the cache of installed applications.
  const QString wav =
      QMimeDatabase().mimeTypeForFile("x.wav", QMimeDatabase::MatchExtension).name();
  // The wav type name is asked of the MIME database, so the cache key matches whatever name the
  // system uses.
  ASSERT_TRUE(WriteFile(data.path() + "/applications/mimeinfo.cache",
                        "[MIME Cache]\n" + wav.toUtf8() + "=other.desktop;\n"));

  DesktopSession session;
  EXPECT_EQ(session.OpenCommand(".flac"), "vorlind-player --play %U");
  // Extensions match whatever their case.
  EXPECT_EQ(session.OpenCommand(".FLAC"), "vorlind-player --play %U");
  // Adapts the session to the lookup that GetFileInfo takes.
  const OpenCommandLookup lookup = [&session](const QString& ext) {
    return session.OpenCommand(ext);
  };
  // GetFileInfo fills OpenCommand by passing the path's extension through the lookup.
  EXPECT_EQ(GetFileInfo("/music/a.flac", lookup).OpenCommand, "vorlind-player --play %U");
  // With no default for the wav type, the cache entry supplies other.desktop. Its Exec line comes
  // back as written, placeholder included.
  EXPECT_EQ(session.OpenCommand(".wav"), "other %f");

  // A desktop file installed later changes nothing: the answer is kept per extension.
  ASSERT_TRUE(
      WriteFile(config + "/mimeapps.list", "[Default Applications]\naudio/flac=other.desktop;\n"));
  // This session still answers from the result it kept for ".flac", so the edited mimeapps.list is
  // not read again.
  EXPECT_EQ(session.OpenCommand(".flac"), "vorlind-player --play %U");
  EXPECT_EQ(DesktopSession().OpenCommand(".flac"), "other %f");  // a new session looks again

  // Executables and scripts, an unknown extension, an empty string and a lone dot all give an
  // empty command.
  for (const char* ext : {".EXE", ".exe", ".sh", ".zzqqx", "", "."}) {
    EXPECT_EQ(session.OpenCommand(ext), "") << ext;
  }
  EXPECT_EQ(GetFileInfo("/programs/SETUP.EXE", lookup).OpenCommand, "");
}

// One step that refuses any entry at the name, a dangling link included, and leaves both alone.
TEST(DesktopSession, RenameNoReplaceRefusesEveryTakenName) {
  // The three taken names are a regular file, a directory and a symbolic link whose target does
  // not exist.
  QTemporaryDir dir;
  const QString from = dir.filePath("work");
  ASSERT_TRUE(WriteFile(from, "new"));
  ASSERT_TRUE(WriteFile(dir.filePath("file"), "kept"));
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
  // QFile::link takes the target first: "dangling" points at "gone", which is never created.
  ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));
  DesktopSession session;
  for (const char* taken : {"file", "folder", "dangling"}) {
    // The result is an errno value: 0 on success, EEXIST when anything already sits at the new
    // name.
    EXPECT_EQ(session.RenameNoReplace(from, dir.filePath(taken)), EEXIST) << taken;
  }
  EXPECT_EQ(ReadFile(from), "new");
  EXPECT_EQ(ReadFile(dir.filePath("file")), "kept");
  // The link was not followed, since nothing appeared at its target.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));

  EXPECT_EQ(session.RenameNoReplace(from, dir.filePath("free")), 0);
  EXPECT_FALSE(QFileInfo::exists(from));
  EXPECT_EQ(ReadFile(dir.filePath("free")), "new");
  // The source has already moved, so another rename reports ENOENT.
  EXPECT_EQ(session.RenameNoReplace(from, dir.filePath("again")), ENOENT);
}

// This test program is the running program: its real file, whatever link started it.
TEST(RunningProgram, FolderAndFileNameOfTheExecutable) {
  // canonicalPath resolves links, so the real folder of the executable is compared, with a
  // trailing slash added.
  const QFileInfo self(QCoreApplication::applicationFilePath());
  EXPECT_EQ(RunningProgramFolder(), self.canonicalPath() + "/");
  EXPECT_EQ(RunningProgramFileName(), self.fileName());
}

}  // namespace
}  // namespace vorlind
