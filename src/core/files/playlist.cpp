/*
 * Builds M3U text relative to the playlist's own folder and writes it through QSaveFile, whose
 * commit replaces the target only once all of it is written.
 */
#include "core/files/playlist.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace vorlind {

QByteArray PlaylistText(const QStringList& files, const QString& folder) {
  const QDir base(folder);
  QByteArray text = "#EXTM3U\n";
  for (const QString& file : files) {
    // relativeFilePath gives '/' separators, e.g. "/m/a/b.mp3" under "/m" gives "a/b.mp3".
    QString entry = base.relativeFilePath(file);
    // A line starting with '#' would read as a comment.
    if (entry.startsWith(QLatin1Char('#'))) entry.prepend(QStringLiteral("./"));
    text += entry.toUtf8() + '\n';
  }
  return text;
}

QString WritePlaylist(const QString& path, const QStringList& files) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  file.write(PlaylistText(files, QFileInfo(path).absolutePath()));
  if (!file.commit()) return file.errorString();
  return {};
}

}  // namespace vorlind
