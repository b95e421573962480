#include "core/files/safe_names.h"

#include <QStorageInfo>
#include <QStringList>
#include <algorithm>

#include "core/files/file_safety.h"

namespace vorlind {
namespace {

bool Refused(QChar c) {
  return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"\"*:<>?\\|").contains(c);
}

// The length of text as the rules count it.
qsizetype Length(QStringView text, const TNameRules& rules) {
  return rules.LimitInUtf16 ? text.size() : text.toUtf8().size();
}

// The longest start of text that fits in room, never splitting a surrogate pair.
QString FittingStart(const QString& text, qsizetype room, const TNameRules& rules) {
  qsizetype end = text.size();
  while (end > 0 && Length(QStringView(text).left(end), rules) > room) --end;
  if (end > 0 && end < text.size() && text.at(end).isLowSurrogate()) --end;
  return text.left(end);
}

void DropTrailingDotsAndSpaces(QString& name) {
  while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) name.chop(1);
}

}  // namespace

bool RefusesUnsafeNames(const QString& fileSystemType) {
  const QString type = fileSystemType.toLower();
  static const QStringList kTypes = {QStringLiteral("vfat"),   QStringLiteral("msdos"),
                                     QStringLiteral("fat"),    QStringLiteral("exfat"),
                                     QStringLiteral("ntfs"),   QStringLiteral("ntfs3"),
                                     QStringLiteral("fuseblk")};
  // FUSE mounts name the file system after a dot ("fuse.exfat"); plain "fuseblk" is nearly
  // always ntfs-3g or exfat-fuse, whose volume type is not told.
  return kTypes.contains(type) || type.endsWith(QLatin1String(".exfat")) ||
         type.endsWith(QLatin1String(".ntfs")) || type.endsWith(QLatin1String(".ntfs-3g"));
}

TNameRules NameRulesFor(const QString& folder, bool force) {
  TNameRules rules;
  const QString existing = NearestExistingPath(folder);
  const bool player =
      !existing.isEmpty() &&
      RefusesUnsafeNames(QString::fromUtf8(QStorageInfo(existing).fileSystemType()));
  rules.Safe = force || player;
  // Players' systems count UTF-16 units; Linux's own count bytes, 255 for nearly all of them.
  rules.LimitInUtf16 = player;
  rules.Limit = 255;
  return rules;
}

QString SafeComponent(const QString& name, const TNameRules& rules) {
  if (!rules.Safe) return name;
  QString safe = name;
  for (QChar& c : safe)
    if (Refused(c)) c = QLatin1Char('_');
  DropTrailingDotsAndSpaces(safe);
  if (Length(safe, rules) > rules.Limit) {
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    // An extension longer than a few characters is part of the name.
    const QString extension = dot > 0 && safe.size() - dot <= 8 ? safe.mid(dot) : QString();
    const QString base = safe.left(safe.size() - extension.size());
    const qsizetype room = rules.Limit - kCollisionRoom - Length(extension, rules);
    safe = FittingStart(base, std::max<qsizetype>(room, 1), rules);
    DropTrailingDotsAndSpaces(safe);
    safe += extension;
  }
  if (safe.isEmpty()) safe = QStringLiteral("_");
  return safe;
}

QString SafeRelativePath(const QString& path, const TNameRules& rules) {
  if (!rules.Safe) return path;
  QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (QString& part : parts) part = SafeComponent(part, rules);
  return parts.join(QLatin1Char('/'));
}

}  // namespace vorlind
