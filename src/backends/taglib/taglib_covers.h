#pragma once

// The front cover of a file TagLib opened, and the cover written into the outputs.
#include <taglib/id3v2tag.h>
#include <taglib/mp4tag.h>
#include <taglib/tfile.h>

#include "core/ports.h"

namespace vorlind {

// The picture of type "front cover" embedded in the file, else its first picture; empty when it
// has none. Knows FLAC picture blocks, Xiph METADATA_BLOCK_PICTURE, ID3v2 APIC (MP3, WAV,
// AIFF), MP4 covr, ASF WM/Picture and APE cover items.
TCoverArt ReadCover(TagLib::File& file);
TCoverArt Id3v2Cover(const TagLib::ID3v2::Tag& tag);

// Replaces every picture by the cover as one APIC frame of type front cover, or removes them
// all for an empty cover.
void WriteId3v2Cover(TagLib::ID3v2::Tag& tag, const TCoverArt& cover);
// Replaces covr by the cover, or removes it for an empty cover.
void WriteMp4Cover(TagLib::MP4::Tag& tag, const TCoverArt& cover);

}  // namespace vorlind
