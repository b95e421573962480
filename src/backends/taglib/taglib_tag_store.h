#pragma once

#include "core/ports.h"

namespace vorlind {

// Tags and the front cover through TagLib, and through FFmpeg's metadata and attached pictures
// for formats TagLib does not know (or a cover TagLib did not find). Outputs by extension: .mp3
// and raw ADTS .aac get an ID3v2.3 tag only; .m4a/.mp4 get MP4 atoms; .wav gets both an ID3v2.3
// chunk (the full set and the cover) and RIFF INFO (the seven values, UTF-8). Every value is
// carried whole.
class TaglibTagStore : public TagStore {
 public:
  TaglibTagStore();
  // FFmpeg, opening the file itself, is the fallback.
  TCommonTagsData Read(const QString& path) override;
  TCommonTagsData ReadWith(const QString& path, const Fallback& fallback) override;
  TCommonTagsData ReadValues(const QString& path) override;
  bool Write(const QString& path, const TCommonTagsData& tags) override;

 private:
  // whole: the cover too, and the fallback's look where TagLib finds nothing.
  static TCommonTagsData ReadTags(const QString& path, bool whole, const Fallback& fallback);
};

}  // namespace vorlind
