#pragma once

#include <QString>

namespace vorlind {

// The Exec line of the desktop's default application for files with the extension ext (dot
// included): the extension's MIME type (then its parents) is looked up in the mimeapps.list
// files and mimeinfo.cache of the XDG folders, and the first existing .desktop file is read.
// Empty when nothing is registered and for programs and scripts. Not cached: DesktopSession
// caches it.
QString FindDesktopOpenCommand(const QString& ext);

}  // namespace vorlind
