#include "support/tree_listing.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace vorlind::test {

QStringList FilesUnder(const QString& folder) {
  QStringList files;
  const QDir root(folder);
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << root.relativeFilePath(it.next());
  files.sort();
  return files;
}

QStringList WorkFilesUnder(const QString& folder) {
  QStringList work;
  for (const QString& file : FilesUnder(folder)) {
    const QString name = QFileInfo(file).fileName();
    // ".vorlind-*.part*" of the conversion, ".vorlind-copy-*.part" of the copier.
    if (name.startsWith(QLatin1String(".vorlind-"))) work << file;
  }
  return work;
}

bool WriteFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace vorlind::test
