/*
 * Keeps known files in buckets keyed by their current size. Add stores a path under its size;
 * Contains compares identity only with paths in the bucket of the asked file's size.
 */
#include "core/files/file_set.h"

#include <QFile>
#include <filesystem>
#include <system_error>

#include "core/files/file_safety.h"

namespace vorlind {
namespace {

qint64 SizeOf(const QString& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(QFile::encodeName(path).toStdString(), error);
  return error ? -1 : static_cast<qint64>(size);
}

}  // namespace

void TFileSet::Add(const QString& path) {
  const qint64 size = SizeOf(path);
  if (size < 0) return;
  QStringList& bucket = bySize_[size];
  if (!bucket.contains(path)) bucket << path;
}

bool TFileSet::Contains(const QString& path) const {
  // A missing file gives -1, a key Add never stores; a file whose size changed since Add is not
  // found either.
  const auto bucket = bySize_.constFind(SizeOf(path));
  if (bucket == bySize_.constEnd()) return false;
  for (const QString& known : *bucket)
    if (SameFile(known, path)) return true;
  return false;
}

}  // namespace vorlind
