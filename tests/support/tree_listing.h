#pragma once

#include <QString>
#include <QStringList>

namespace vorlind::test {

// Every file under folder, hidden ones included, as paths relative to it, sorted.
QStringList FilesUnder(const QString& folder);

// The conversion's and the copier's temporary work files left anywhere under folder.
QStringList WorkFilesUnder(const QString& folder);

// Writes data to path, creating its folders; false on failure.
bool WriteFile(const QString& path, const QByteArray& data);

// The whole content of a file, or "<missing>".
QByteArray ReadFile(const QString& path);

}  // namespace vorlind::test
