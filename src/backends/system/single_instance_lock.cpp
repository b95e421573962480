#include "backends/system/single_instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace vorlind {

SingleInstanceLock::SingleInstanceLock(const QString& name) : name_(name) {}

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the flock
}

QString SingleInstanceLock::LockFilePath(const QString& name) {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty()) {
    if (!QDir(runtime).exists() && QDir().mkpath(runtime))
      QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (QDir(runtime).exists()) return runtime + QLatin1Char('/') + name + ".lock";
  }
  // The temporary folder is shared by every user: one user's lock must not stop another's copy.
  return QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-') +
         QString::number(::getuid()) + ".lock";
}

bool SingleInstanceLock::TryAcquire() {
  if (fd_ >= 0) return true;
  const QByteArray path = QFile::encodeName(LockFilePath(name_));
  // O_CLOEXEC: encoder processes started later must not inherit (and so keep) the lock.
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

}  // namespace vorlind
