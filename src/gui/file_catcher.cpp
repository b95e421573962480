/*
 * Gathers the local paths from drop or clipboard data. A standard URL list is preferred, and
 * GNOME's copied-files text is parsed only when there is no such list; non-local URLs are dropped.
 * HasFiles counts the result, so data holding only remote URLs has no files.
 */
#include "gui/file_catcher.h"

#include <QMimeData>
#include <QUrl>

namespace vorlind {
namespace {

const QString kGnomeFiles = QStringLiteral("x-special/gnome-copied-files");

QList<QUrl> Urls(const QMimeData* data) {
  if (!data) return {};
  if (data->hasUrls()) return data->urls();
  // "copy" or "cut" on the first line, then one URL a line.
  if (data->hasFormat(kGnomeFiles)) {
    QList<QUrl> urls;
    const QList<QByteArray> lines = data->data(kGnomeFiles).split('\n');
    // The loop starts at 1 to skip the copy/cut line. Blank lines, such as the one after a final
    // newline, are skipped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      if (!line.isEmpty()) urls << QUrl::fromEncoded(line);
    }
    return urls;
  }
  return {};
}

}  // namespace

TFileCatcher::TFileCatcher(const QMimeData* data) {
  for (const QUrl& url : Urls(data)) {
    if (url.isLocalFile()) paths_ << url.toLocalFile();
  }
}

bool TFileCatcher::HasFiles(const QMimeData* data) { return TFileCatcher(data).FileCount() > 0; }

}  // namespace vorlind
