#include "core/engine/folder_cover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace vorlind {
namespace {

constexpr qint64 kMaxFolderCoverBytes = 16 * 1024 * 1024;

}  // namespace

QString ImageMimeType(const QByteArray& data) {
  if (data.startsWith("\xFF\xD8\xFF")) return QStringLiteral("image/jpeg");
  if (data.startsWith("\x89PNG")) return QStringLiteral("image/png");
  if (data.startsWith("GIF8")) return QStringLiteral("image/gif");
  if (data.startsWith("BM")) return QStringLiteral("image/bmp");
  return QString();
}

TCoverArt FolderCover(const QString& sourcePath) {
  const QDir folder = QFileInfo(sourcePath).dir();
  // One listing, matched without regard to case; System lists FIFOs and broken links too, so
  // that they are seen and refused rather than missed.
  const QStringList entries = folder.entryList(
      {QStringLiteral("cover.*"), QStringLiteral("folder.*"), QStringLiteral("front.*")},
      QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
  QHash<QString, QStringList> byLowerName;
  for (const QString& entry : entries) byLowerName[entry.toLower()] << entry;

  for (const char* base : {"cover", "folder", "front"}) {
    for (const char* extension : {"jpg", "jpeg", "png"}) {
      const QString lower =
          QStringLiteral("%1.%2").arg(QLatin1String(base), QLatin1String(extension));
      for (const QString& name : byLowerName.value(lower)) {
        const QFileInfo info(folder.filePath(name));
        // isFile follows links and is false for FIFOs, devices and folders, which would block
        // the read or are no picture.
        if (!info.isFile() || info.size() > kMaxFolderCoverBytes) continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray data = file.read(kMaxFolderCoverBytes + 1);
        if (data.size() > kMaxFolderCoverBytes) continue;
        const QString mime = ImageMimeType(data);
        if (mime != QLatin1String("image/jpeg") && mime != QLatin1String("image/png")) continue;
        return {data, mime};
      }
    }
  }
  return {};
}

}  // namespace vorlind
