#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace vorlind {

// Files known by identity, not by path text: asking with a hard link, a path through a bind
// mount or another spelling on a case-insensitive file system finds the file too. Files are
// bucketed by size, so a look-up compares identities only with files of the same size.
class TFileSet {
 public:
  void Clear() { bySize_.clear(); }
  // Remembers the file at path as it is now; a missing file is not remembered.
  void Add(const QString& path);
  // Whether the file at path (following links) is one that was added.
  bool Contains(const QString& path) const;

 private:
  QHash<qint64, QStringList> bySize_;
};

}  // namespace vorlind
