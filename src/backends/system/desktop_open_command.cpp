/*
 * Finds the command line of the desktop's default application for a file extension by reading
 * freedesktop.org MIME association files. FindDesktopOpenCommand maps the extension to a MIME type
 * and collects its aliases and ancestors. For each candidate in turn, it checks the Default
 * Applications and then the Added Associations sections of every mimeapps.list, then each data
 * folder's mimeinfo.cache. Every listed desktop id is resolved through ExecOf to a .desktop file's
 * Exec value, and the first non-empty one is returned. All files are read afresh on each call
 * through the small ReadSection parser.
 */
#include "backends/system/desktop_open_command.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStandardPaths>
#include <QStringList>

namespace vorlind {
namespace {

using Section = QHash<QString, QString>;

// The key=value lines of one [section] of a desktop-entry style file. QSettings would take the
// "/" of a MIME type for a group separator and the ";" lists apart, so the files are read here.
Section ReadSection(const QString& path, QStringView wanted) {
  Section values;
  QFile file(path);
  // A missing or unreadable file yields an empty section, so callers simply find no value.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
  bool inside = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      // A header turns reading on only when it is exactly '[' + wanted + ']', and any other header
      // turns it off, so repeated sections of the same name are all read.
      inside = line.size() == wanted.size() + 2 && line.endsWith(u']') &&
               QStringView(line).mid(1, wanted.size()) == wanted;
      continue;
    }
    if (!inside) continue;
    const qsizetype eq = line.indexOf(u'=');
    // Lines without '=' or with an empty key are skipped.
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    // The first value of a repeated key is kept.
    if (!values.contains(key)) values.insert(key, line.mid(eq + 1).trimmed());
  }
  return values;
}

QStringList DataDirs() {
  return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
}

// The mimeapps.list files in the order of precedence, desktop-specific ones first.
QStringList MimeAppsLists() {
  QStringList desktops;
  for (const QString& name :
       qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
    desktops.append(name.toLower());
  QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
  // Config folders come before the applications folders of the data dirs, each in QStandardPaths'
  // order.
  for (const QString& dir : DataDirs()) folders.append(dir + QStringLiteral("/applications"));
  QStringList lists;
  for (const QString& folder : folders) {
    // With XDG_CURRENT_DESKTOP set to "GNOME:Unity" and folder F, the lists are
    // F/gnome-mimeapps.list, F/unity-mimeapps.list, then F/mimeapps.list.
    for (const QString& desktop : desktops)
      lists.append(folder + u'/' + desktop + QStringLiteral("-mimeapps.list"));
    lists.append(folder + QStringLiteral("/mimeapps.list"));
  }
  return lists;
}

// The Exec line of the desktop file with the given id, or empty when there is none.
QString ExecOf(const QString& desktopId) {
  if (!desktopId.endsWith(QLatin1String(".desktop"))) return {};
  QStringList relative{desktopId};
  // "vendor-app.desktop" may also live at "vendor/app.desktop".
  QString nested = desktopId;
  // Dashes are turned into slashes one by one from the left, cumulatively: a-b-c.desktop also
  // gives a/b-c.desktop and a/b/c.desktop. A dash at position 0 ends the loop.
  for (qsizetype dash = nested.indexOf(u'-'); dash > 0; dash = nested.indexOf(u'-', dash + 1)) {
    nested[dash] = u'/';
    relative.append(nested);
  }
  for (const QString& dir : DataDirs()) {
    for (const QString& name : relative) {
      const QString path = dir + QStringLiteral("/applications/") + name;
      // The first existing file in data-dir order decides, even when it is hidden or has no Exec;
      // the id is not looked up any further.
      if (!QFileInfo::exists(path)) continue;
      const Section entry = ReadSection(path, u"Desktop Entry");
      // An entry marked Hidden is treated as absent.
      if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true")) return {};
      return entry.value(QStringLiteral("Exec"));
    }
  }
  return {};
}

QString FirstExec(const QString& list) {
  // Ids are tried in list order until one resolves to a non-empty Exec.
  for (const QString& id : list.split(u';', Qt::SkipEmptyParts)) {
    const QString exec = ExecOf(id.trimmed());
    if (!exec.isEmpty()) return exec;
  }
  return {};
}

bool IsProgram(const QMimeType& type) {
  static const char* const kPrograms[] = {
      "application/x-executable",  "application/x-sharedlib",
      "application/x-shellscript", "application/x-ms-dos-executable",
      "application/x-msdownload",  "application/vnd.microsoft.portable-executable",
      "application/x-desktop",     "application/x-msi"};
  for (const char* name : kPrograms) {
    // inherits also matches types derived from these, so a subtype of a script or executable is
    // refused too.
    if (type.inherits(QLatin1String(name))) return true;
  }
  return false;
}

}  // namespace

QString FindDesktopOpenCommand(const QString& ext) {
  // A dot and at least one character after it are needed.
  if (ext.size() < 2 || !ext.startsWith(u'.')) return {};
  if (ext.compare(QLatin1String(".exe"), Qt::CaseInsensitive) == 0) return {};
  static const QMimeDatabase database;
  const QMimeType type =
      database.mimeTypeForFile(QStringLiteral("x") + ext, QMimeDatabase::MatchExtension);
  // An unknown extension gives the default type and gets no command.
  if (!type.isValid() || type.isDefault() || IsProgram(type)) return {};

  QStringList candidates{type.name()};
  candidates.append(type.aliases());
  for (const QString& parent : type.allAncestors()) {
    // Every file is a byte stream; its handler is no default for this kind of file.
    if (parent == QLatin1String("application/octet-stream")) continue;
    if (!candidates.contains(parent)) candidates.append(parent);
  }
  const QStringList lists = MimeAppsLists();
  // The exact type and its aliases are tried before any parent, and all three sources are searched
  // for one candidate before the next. So a cache entry for the exact type beats a default for a
  // parent.
  for (const QString& mime : candidates) {
    for (const QString& list : lists) {
      const QString exec = FirstExec(ReadSection(list, u"Default Applications").value(mime));
      if (!exec.isEmpty()) return exec;
    }
    for (const QString& list : lists) {
      const QString exec = FirstExec(ReadSection(list, u"Added Associations").value(mime));
      if (!exec.isEmpty()) return exec;
    }
    for (const QString& dir : DataDirs()) {
      const QString cache = dir + QStringLiteral("/applications/mimeinfo.cache");
      const QString exec = FirstExec(ReadSection(cache, u"MIME Cache").value(mime));
      if (!exec.isEmpty()) return exec;
    }
  }
  return {};
}

}  // namespace vorlind
