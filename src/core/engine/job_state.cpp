#include "core/engine/job_state.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace vorlind {

qint64 MeasureFreeSpace(const QString& path) {
  if (path.isEmpty()) return -1;
  // The destination need not exist yet: measure the folder it will be created in.
  QFileInfo info(QDir::current().absoluteFilePath(path));
  QString probe = QDir::cleanPath(info.absoluteFilePath());
  while (!QFileInfo::exists(probe)) {
    const QString parent = QFileInfo(probe).path();
    if (parent == probe) return -1;
    probe = parent;
  }
  if (!QFileInfo(probe).isDir()) return -1;
  QStorageInfo storage(probe);
  if (!storage.isValid() || !storage.isReady()) return -1;
  return storage.bytesAvailable();
}

void TJobState::UpdateFreeSpace() {
  FreeSpace = 0;
  FreeSpace = FreeSpaceProbe ? FreeSpaceProbe(DestinationDir) : -1;
}

}  // namespace vorlind
