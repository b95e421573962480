#include "backends/system/rename_no_replace.h"

#include <QFile>
#include <cerrno>
#include <cstdio>

#if defined(__linux__)
#include <fcntl.h>  // AT_FDCWD for renameat2, O_TMPFILE
#include <unistd.h>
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

int OpenUnnamed(const QString& folder) {
#if defined(__linux__) && defined(O_TMPFILE)
  // Owner-only until the caller gives it its mode.
  return open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
  Q_UNUSED(folder);
  return -1;
#endif
}

int NameUnnamed(int fd, const QString& to) {
#if defined(__linux__)
  const QByteArray target = QFile::encodeName(to);
  // linkat refuses a taken name (a dangling link included). Through /proc, since naming the
  // descriptor itself (AT_EMPTY_PATH) takes a privilege.
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
  if (linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0)
    return 0;
  const int error = errno;
  if (error == ENOENT && access("/proc/self/fd", X_OK) != 0) {
    if (linkat(fd, "", AT_FDCWD, target.constData(), AT_EMPTY_PATH) == 0) return 0;
    return errno;
  }
  return error;
#else
  Q_UNUSED(fd);
  Q_UNUSED(to);
  return ENOSYS;
#endif
}

}  // namespace vorlind
