#pragma once

#include "core/ports.h"

namespace vorlind {

// Tags through TagLib, and through FFmpeg's metadata for formats TagLib does not know.
// Outputs by extension: .mp3 and raw ADTS .aac get an ID3v2.3 tag only; .m4a/.mp4 get MP4
// atoms; .wav gets both an ID3v2.3 chunk and RIFF INFO (UTF-8). Every value is carried whole.
class TaglibTagStore : public TagStore {
 public:
  TaglibTagStore();
  TCommonTagsData Read(const QString& path) override;
  bool Write(const QString& path, const TCommonTagsData& tags) override;
};

}  // namespace vorlind
