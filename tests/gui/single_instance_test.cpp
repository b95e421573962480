// One copy at a time: the lock itself, and the built program started twice.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include "backends/system/single_instance_lock.h"
#include "support/fixtures.h"

namespace vorlind {
namespace {

TEST(SingleInstanceLockTest, SecondHolderIsRefusedUntilTheFirstEnds) {
  const QString name = QStringLiteral("VORLIND_TEST_LOCK");
  auto first = std::make_unique<SingleInstanceLock>(name);
  ASSERT_TRUE(first->TryAcquire());
  SingleInstanceLock second(name);
  EXPECT_FALSE(second.TryAcquire());
  EXPECT_FALSE(second.IsHeld());
  first.reset();
  EXPECT_TRUE(second.TryAcquire());
  EXPECT_TRUE(
      SingleInstanceLock::LockFilePath(name).startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
}

// Whether the process holds a flock, as the kernel lists it (no probing lock of our own, which
// could itself keep the program from starting).
bool HoldsFlock(qint64 pid) {
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return false;
  const QByteArray wanted = QByteArray::number(pid);
  for (const QByteArray& line : locks.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() > 4 && fields[1] == "FLOCK" && fields[4] == wanted) return true;
  }
  return false;
}

bool WaitForFlock(const QProcess& process) {
  for (int i = 0; i < 600 && process.state() == QProcess::Running; ++i) {
    if (HoldsFlock(process.processId())) return true;
    QThread::msleep(50);
  }
  return false;
}

TEST(SingleInstanceTest, SecondCopyEndsAtOnceAndSavesNothing) {
  QTemporaryDir sandbox;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), sandbox.filePath(QStringLiteral("run")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), sandbox.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const QString program = test::ProgramFolder() + QStringLiteral("vorlind");

  QProcess first;
  first.setProcessEnvironment(env);
  first.start(program, {});
  ASSERT_TRUE(first.waitForStarted(10000));
  ASSERT_TRUE(WaitForFlock(first)) << "the first copy never took the lock";

  QProcess second;
  second.setProcessEnvironment(env);
  second.start(program, {});
  ASSERT_TRUE(second.waitForStarted(10000));
  EXPECT_TRUE(second.waitForFinished(30000)) << "the second copy kept running";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_FALSE(QFile::exists(sandbox.filePath(QStringLiteral("config/Kestrune/Vorlind.conf"))));

  first.kill();
  first.waitForFinished(10000);

  // The lock goes with the process: the next start is a first copy again.
  QProcess third;
  third.setProcessEnvironment(env);
  third.start(program, {});
  ASSERT_TRUE(third.waitForStarted(10000));
  EXPECT_TRUE(WaitForFlock(third));
  third.kill();
  third.waitForFinished(10000);
}

}  // namespace
}  // namespace vorlind
