/*
 * Measures free space for a destination and keeps the running encoders behind one mutex, so any
 * thread may read them while conversions add and remove them. TJobState refreshes its free space
 * through a probe that can be replaced.
 */
#include "core/engine/job_state.h"

#include <QFileInfo>
#include <QStorageInfo>

#include "core/files/file_safety.h"

namespace vorlind {

qint64 MeasureFreeSpace(const QString& path) {
  if (path.isEmpty()) return -1;
  // The destination need not exist yet: measure the folder it will be created in.
  const QString probe = NearestExistingPath(path);
  if (probe.isEmpty() || !QFileInfo(probe).isDir()) return -1;
  QStorageInfo storage(probe);
  // An unmounted or unreadable volume gives -1, never a size of zero.
  if (!storage.isValid() || !storage.isReady()) return -1;
  return storage.bytesAvailable();
}

void TRunningEncoders::Add(const TRunningEncoder& encoder) {
  const QMutexLocker lock(&mutex_);
  encoders_.append(encoder);
  // last_ is not touched by Remove, so the slider can still reach the encoder started last after
  // it ends.
  last_ = encoder;
}

void TRunningEncoders::Remove(const TRunningEncoder& encoder) {
  const QMutexLocker lock(&mutex_);
  encoders_.removeOne(encoder);
}

QList<TRunningEncoder> TRunningEncoders::Snapshot() const {
  const QMutexLocker lock(&mutex_);
  return encoders_;
}

TRunningEncoder TRunningEncoders::Last() const {
  const QMutexLocker lock(&mutex_);
  return last_;
}

void TRunningEncoders::Clear() {
  const QMutexLocker lock(&mutex_);
  encoders_.clear();
  last_ = {};
}

void TJobState::UpdateFreeSpace() {
  FreeSpace = 0;
  FreeSpace = FreeSpaceProbe ? FreeSpaceProbe(DestinationDir) : -1;
}

}  // namespace vorlind
