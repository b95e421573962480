#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include "backends/system/desktop_session.h"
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
  QTemporaryDir dir;
  const QByteArray home = dir.filePath("home").toUtf8();
  const QByteArray data = dir.filePath("home/.local/share").toUtf8();
  ScopedEnv homeEnv("HOME", &home);
  ScopedEnv dataEnv("XDG_DATA_HOME", &data);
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
  EXPECT_EQ(ReadFile(trash + "/files/my song.2.ogg"), "two");
  const QByteArray record = ReadFile(trash + "/info/my song.2.ogg.trashinfo");
  EXPECT_TRUE(record.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(second, "/") +
                                "\nDeletionDate="))
      << record.constData();
  EXPECT_FALSE(session.MoveToTrash(first));  // nothing left to move
  EXPECT_FALSE(QDir(QDir::currentPath() + "/files").exists());
}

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
  ScopedEnv env("VORLIND_SHUTDOWN_COMMAND", &command);
  DesktopSession session;
  QString error = "untouched";
  EXPECT_TRUE(session.Shutdown(&error));
  EXPECT_EQ(error, "untouched");
  EXPECT_TRUE(QFile::exists(flag));
  EXPECT_TRUE(QFile::exists(flag + ";x"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(DesktopSession, ShutdownReportsCommandsThatFail) {
  QTemporaryDir dir;
  const QByteArray cases[] = {"false", dir.filePath("no-such-program").toUtf8(), "", "   "};
  for (const QByteArray& command : cases) {
    ScopedEnv env("VORLIND_SHUTDOWN_COMMAND", &command);
    DesktopSession session;
    QString error;
    EXPECT_FALSE(session.Shutdown(&error)) << command.constData();
    EXPECT_FALSE(error.isEmpty()) << command.constData();
    EXPECT_FALSE(session.Shutdown(nullptr)) << command.constData();
  }
}

// Only the command is looked at here: Shutdown itself is never run without an injected one.
TEST(DesktopSession, WithoutInjectionTheCommandIsSystemctlPoweroff) {
  ScopedEnv env("VORLIND_SHUTDOWN_COMMAND", nullptr);
  EXPECT_EQ(DesktopSession::ShutdownCommand(), QStringList({"systemctl", "poweroff"}));
}

}  // namespace
}  // namespace vorlind
