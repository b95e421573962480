#include "core/engine/tag_keys.h"

#include <QMap>

#include "core/ports.h"

namespace vorlind {
namespace {

// Other names of the same values; FFmpeg's generic names among them.
const QMap<QString, QString> kAliases = {
    {"TOTALTRACKS", "TRACKTOTAL"},
    {"TOTALDISCS", "DISCTOTAL"},
    {"DISC", "DISCNUMBER"},
    {"TBPM", "BPM"},
};

// Upper case without blanks and underscores: "MusicBrainz Album Id", "album_artist" and
// "ALBUMARTIST" meet.
QString Compact(QString name) {
  name = name.toUpper();
  name.remove(QLatin1Char(' '));
  name.remove(QLatin1Char('_'));
  return name;
}

const QMap<QString, QString>& CarriedByCompactName() {
  static const QMap<QString, QString> names = [] {
    QMap<QString, QString> map;
    for (const char* key : kExtraTagKeys) map.insert(Compact(QLatin1String(key)), key);
    for (auto it = kAliases.cbegin(); it != kAliases.cend(); ++it) map.insert(it.key(), it.value());
    return map;
  }();
  return names;
}

}  // namespace

QString CarriedKey(const QString& name) {
  QString key = name.trimmed().toUpper();
  // A lyrics description or language after the name: "LYRICS:eng" (TagLib), "lyrics-eng"
  // (FFmpeg).
  if (key.startsWith(QLatin1String("LYRICS:")) || key.startsWith(QLatin1String("LYRICS-")))
    return QStringLiteral("LYRICS");
  return CarriedByCompactName().value(Compact(key));
}

}  // namespace vorlind
