#pragma once

#include <QString>

namespace vorlind {

// Keeps a second copy of the program from running: an exclusive flock on a lock file named after
// the instance name, in $XDG_RUNTIME_DIR (else the temporary folder). The lock is held until this
// object is destroyed or the process ends, whichever comes first.
class SingleInstanceLock {
 public:
  static constexpr const char* kDefaultName = "MYPROGRAM_CHECKEXIST";

  explicit SingleInstanceLock(const QString& name = QString::fromLatin1(kDefaultName));
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  // True when this is the only running copy. Any failure (the lock taken by another process, a
  // lock file that cannot be created) counts as another copy running.
  bool TryAcquire();
  bool IsHeld() const { return fd_ >= 0; }

  // Where the lock file of an instance name lives.
  static QString LockFilePath(const QString& name);

 private:
  QString name_;
  int fd_ = -1;
};

}  // namespace vorlind
