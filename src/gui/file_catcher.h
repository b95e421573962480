#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

namespace vorlind {

// The local files and folders of one drop or one clipboard file list: a URL list
// (text/uri-list) or GNOME's x-special/gnome-copied-files. Paths come as the desktop gave them,
// in its order; anything that is not a local file is left out.
class TFileCatcher {
 public:
  explicit TFileCatcher(const QMimeData* data);

  int FileCount() const { return int(paths_.size()); }
  QString FileAt(int index) const { return paths_.at(index); }

  // Whether the data holds a file list at all.
  static bool HasFiles(const QMimeData* data);

 private:
  QStringList paths_;
};

}  // namespace vorlind
