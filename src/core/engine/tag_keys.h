#pragma once

#include <QString>

namespace vorlind {

// The key of kExtraTagKeys that a property, Vorbis comment, freeform atom or FFmpeg metadata
// name stands for ("TOTALTRACKS", "MusicBrainz Album Id", "album_artist", "LYRICS:eng", ...);
// empty when the value is not carried.
QString CarriedKey(const QString& name);

}  // namespace vorlind
