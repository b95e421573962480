/*
 * Picks one embedded cover from a TagLib file, and writes a cover back into ID3v2 or MP4 tags.
 * Reading dispatches on the file's concrete TagLib type and offers each of that format's pictures,
 * in order, to a CoverPick. CoverPick keeps the first non-empty picture until a front cover
 * arrives, then ignores the rest. Writing removes the existing pictures first, so a new cover
 * replaces them rather than standing beside them.
 */
#include "backends/taglib/taglib_covers.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include "backends/taglib/taglib_text.h"
#include "core/engine/folder_cover.h"

namespace vorlind {
namespace {

constexpr int kFrontCover = 3;  // the picture type of every format that has types

// Keeps the first picture offered until a front cover comes.
class CoverPick {
 public:
  // Empty pictures are skipped, and once a front cover is held nothing replaces it. Before that, a
  // non-front picture is taken only while nothing is held: for types 0, 4, 3 the type 0 picture is
  // kept, then the front cover replaces it.
  void Offer(int type, const TagLib::ByteVector& data, const TagLib::String& mimeType) {
    if (data.isEmpty() || front_) return;
    if (!cover_.IsEmpty() && type != kFrontCover) return;
    cover_.Data = FromBytes(data);
    // The bytes say what they are better than a label that may be missing or wrong.
    cover_.MimeType = ImageMimeType(cover_.Data);
    // The tag's label is used only when the bytes match no image kind that ImageMimeType
    // recognises.
    if (cover_.MimeType.isEmpty()) cover_.MimeType = FromTag(mimeType);
    front_ = type == kFrontCover;
  }
  void OfferFlac(const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
    for (const TagLib::FLAC::Picture* picture : pictures)
      Offer(picture->type(), picture->data(), picture->mimeType());
  }
  const TCoverArt& Cover() const { return cover_; }

 private:
  TCoverArt cover_;
  bool front_ = false;
};

void OfferId3v2(const TagLib::ID3v2::Tag& tag, CoverPick& pick) {
  for (const TagLib::ID3v2::Frame* frame : tag.frameList("APIC")) {
    const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
    if (picture) pick.Offer(picture->type(), picture->picture(), picture->mimeType());
  }
}

// An APE cover item is the file name, a NUL, then the picture.
void OfferApe(const TagLib::APE::Tag& tag, CoverPick& pick) {
  // The front item is read first and the other item is offered as type 0, so the other item is
  // kept only when the front item gave no picture.
  for (const auto& [name, type] :
       {std::pair{"COVER ART (FRONT)", kFrontCover}, std::pair{"COVER ART (OTHER)", 0}}) {
    const TagLib::APE::ItemListMap& items = tag.itemListMap();
    if (!items.contains(name)) continue;
    const TagLib::ByteVector data = items[name].binaryData();
    const int nul = data.find('\0');
    // An item without a NUL yields nothing. The bytes after the NUL are the picture, with no MIME
    // label to fall back on.
    if (nul >= 0) pick.Offer(type, data.mid(static_cast<unsigned int>(nul) + 1), TagLib::String());
  }
}

}  // namespace

TCoverArt Id3v2Cover(const TagLib::ID3v2::Tag& tag) {
  CoverPick pick;
  OfferId3v2(tag, pick);
  return pick.Cover();
}

TCoverArt ReadCover(TagLib::File& file) {
  CoverPick pick;
  // The FLAC picture blocks are offered before the Xiph comment's pictures, so when both hold a
  // front cover, the one in the blocks wins.
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
    pick.OfferFlac(flac->pictureList());
    if (flac->hasXiphComment()) pick.OfferFlac(flac->xiphComment()->pictureList());
  } else if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file)) {
    if (mpeg->hasID3v2Tag()) OfferId3v2(*mpeg->ID3v2Tag(), pick);
  } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file)) {
    if (wav->hasID3v2Tag()) OfferId3v2(*wav->ID3v2Tag(), pick);
  } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(&file)) {
    // For AIFF, tag() is the ID3v2 tag that OfferId3v2 expects, guarded by hasID3v2Tag.
    if (aiff->hasID3v2Tag()) OfferId3v2(*aiff->tag(), pick);
  } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file)) {
    // covr entries carry no picture type, so each counts as a front cover and the first non-empty
    // one is kept.
    if (mp4->tag() && mp4->tag()->contains("covr")) {
      for (const TagLib::MP4::CoverArt& art : mp4->tag()->item("covr").toCoverArtList())
        pick.Offer(kFrontCover, art.data(), TagLib::String());
    }
  } else if (auto* asf = dynamic_cast<TagLib::ASF::File*>(&file)) {
    if (asf->tag()) {
      for (const TagLib::ASF::Attribute& attribute : asf->tag()->attribute("WM/Picture")) {
        const TagLib::ASF::Picture picture = attribute.toPicture();
        if (picture.isValid()) pick.Offer(picture.type(), picture.picture(), picture.mimeType());
      }
    }
  } else if (auto* ape = dynamic_cast<TagLib::APE::File*>(&file)) {
    if (ape->hasAPETag()) OfferApe(*ape->APETag(), pick);
  } else if (auto* wavPack = dynamic_cast<TagLib::WavPack::File*>(&file)) {
    if (wavPack->hasAPETag()) OfferApe(*wavPack->APETag(), pick);
  } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file.tag())) {
    // Ogg Vorbis, Opus, Speex and Ogg FLAC: METADATA_BLOCK_PICTURE comments.
    pick.OfferFlac(xiph->pictureList());
  }
  return pick.Cover();
}

void WriteId3v2Cover(TagLib::ID3v2::Tag& tag, const TCoverArt& cover) {
  tag.removeFrames("APIC");
  if (cover.IsEmpty()) return;
  auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
  frame->setTextEncoding(TagLib::String::Latin1);
  frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  // JPEG is assumed when the cover carries no MIME type.
  frame->setMimeType(
      ToTag(cover.MimeType.isEmpty() ? QStringLiteral("image/jpeg") : cover.MimeType));
  frame->setPicture(ToBytes(cover.Data));
  tag.addFrame(frame);
}

void WriteMp4Cover(TagLib::MP4::Tag& tag, const TCoverArt& cover) {
  tag.removeItem("covr");
  if (cover.IsEmpty()) return;
  // The format comes from the bytes, not from cover.MimeType. Bytes of none of the four kinds are
  // written with format Unknown.
  const QString mime = ImageMimeType(cover.Data);
  TagLib::MP4::CoverArt::Format format = TagLib::MP4::CoverArt::Unknown;
  if (mime == QLatin1String("image/jpeg")) format = TagLib::MP4::CoverArt::JPEG;
  if (mime == QLatin1String("image/png")) format = TagLib::MP4::CoverArt::PNG;
  if (mime == QLatin1String("image/gif")) format = TagLib::MP4::CoverArt::GIF;
  if (mime == QLatin1String("image/bmp")) format = TagLib::MP4::CoverArt::BMP;
  TagLib::MP4::CoverArtList covers;
  // Exactly one covr entry is written.
  covers.append(TagLib::MP4::CoverArt(format, ToBytes(cover.Data)));
  tag.setItem("covr", TagLib::MP4::Item(covers));
}

}  // namespace vorlind
