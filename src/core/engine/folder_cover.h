#pragma once

#include <QByteArray>
#include <QString>

#include "core/ports.h"

namespace vorlind {

// "image/jpeg" or "image/png" (also "image/gif", "image/bmp") from a picture's first bytes;
// empty when they are none of these.
QString ImageMimeType(const QByteArray& data);

// The cover image beside a source: cover, folder or front (in that order) with the extension
// jpg, jpeg or png (in that order), in any case. Only a regular file (or a link to one) of at
// most 16 MB that starts as a JPEG or PNG counts; empty when there is none.
TCoverArt FolderCover(const QString& sourcePath);

}  // namespace vorlind
