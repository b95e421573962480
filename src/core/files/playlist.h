#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vorlind {

// An M3U8 playlist (UTF-8, "#EXTM3U" first) of files, in their order, named relative to folder
// with '/' separators.
QByteArray PlaylistText(const QStringList& files, const QString& folder);

// Writes the playlist of files at path (replacing one there) in one step: a reader never sees
// half of it. Returns the system's reason when it cannot, else an empty text.
QString WritePlaylist(const QString& path, const QStringList& files);

}  // namespace vorlind
