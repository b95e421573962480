#include "backends/system/rename_no_replace.h"

#include <QFile>
#include <cerrno>
#include <cstdio>

#if defined(__linux__)
#include <fcntl.h>  // AT_FDCWD for renameat2
#endif

namespace vorlind {

int RenameNoReplace(const QString& from, const QString& to) {
#if defined(__linux__)
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
    return 0;
  return errno;
#else
  Q_UNUSED(from);
  Q_UNUSED(to);
  return ENOSYS;
#endif
}

}  // namespace vorlind
