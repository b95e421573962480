/*
 * File-tree helpers for tests: listing every file under a folder, picking out the program's
 * leftover work entries, and writing or reading whole files. Listings are relative and sorted so
 * tests can compare them with fixed lists.
 */
#include "support/tree_listing.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace vorlind::test {

QStringList FilesUnder(const QString& folder) {
  QStringList files;
  const QDir root(folder);
  // Hidden and System bring in dot-files and special files too; folders themselves are not listed.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << root.relativeFilePath(it.next());
  files.sort();
  return files;
}

QStringList WorkFilesUnder(const QString& folder) {
  QStringList work;
  const QDir root(folder);
  // The encoders' private ".vorlind-*" folders and what is in them, the copier's
  // ".vorlind-copy-*.part" files, and any probe the program may have left.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString relative = root.relativeFilePath(it.next());
    // An entry counts when any path component starts with ".vorlind-", so both such a folder and
    // everything inside it are reported.
    for (const QString& part : relative.split(QLatin1Char('/'))) {
      if (part.startsWith(QLatin1String(".vorlind-"))) {
        work << relative;
        break;
      }
    }
  }
  work.sort();
  return work;
}

bool WriteFile(const QString& path, const QByteArray& data) {
  // Parent folders are made first; the write counts only if every byte was stored.
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  // A missing or unreadable file gives the "<missing>" marker, so a comparison fails with a
  // visible value instead of an empty one.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace vorlind::test
