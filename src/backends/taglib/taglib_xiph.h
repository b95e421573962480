#pragma once

// Tags and cover of the outputs that carry Vorbis comments: FLAC (with FLAC picture blocks) and
// Ogg Vorbis and Opus (with METADATA_BLOCK_PICTURE comments).
#include <taglib/tfile.h>

#include "core/ports.h"

namespace vorlind {

// Replaces every carried comment and picture of a FLAC, Ogg Vorbis or Opus file by the values of
// tags: the seven, the full set with TRACKTOTAL and DISCTOTAL as comments of their own ("3/12"
// is split), and the cover as one front cover. False, with the file untouched, for a file that
// holds no Vorbis comment; the caller saves the file.
bool WriteXiphTags(TagLib::File& file, const TCommonTagsData& tags);

}  // namespace vorlind
