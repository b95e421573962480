#pragma once

#include <QString>

#include "core/ports.h"

namespace vorlind {

// The tags and the front cover (an attached picture) FFmpeg finds in a file: the fallback for
// containers TagLib does not know (Matroska, ...) and for pictures where TagLib does not look.
// Empty values when FFmpeg cannot open the file.
TCommonTagsData ReadFfmpegTags(const QString& path);

}  // namespace vorlind
