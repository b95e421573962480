#pragma once

#include <QString>

#include "core/ports.h"

struct AVFormatContext;

namespace vorlind {

// The tags and the front cover (an attached picture) FFmpeg finds in a file: the fallback for
// containers TagLib does not know (Matroska, ...) and for pictures where TagLib does not look.
// Empty values when FFmpeg cannot open the file.
TCommonTagsData ReadFfmpegTags(const QString& path);

// The same from a file FFmpeg has open already.
TCommonTagsData FfmpegTagsOf(const AVFormatContext& context);

}  // namespace vorlind
