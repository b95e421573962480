/*
 * Writes the common tags and the front cover of FLAC, Ogg Vorbis and Opus files as Vorbis comments
 * through TagLib. WriteXiphTags picks the container: a FLAC file has its comment block rewritten
 * and its cover put into a FLAC picture block, while any other file whose tag is a XiphComment
 * gets the values and the picture inside the comment. WriteComment first strips each field the
 * program carries, then adds the plain values, the track and disc numbers with their totals split
 * apart, and the remaining extras. FrontCover builds the one picture block handed to TagLib.
 */
#include "backends/taglib/taglib_xiph.h"

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/xiphcomment.h>

#include <utility>

#include "backends/taglib/taglib_full_set.h"
#include "backends/taglib/taglib_text.h"
#include "core/engine/folder_cover.h"

namespace vorlind {
namespace {

// The seven by their comment names; DESCRIPTION is what TagLib and some players read as the
// comment before COMMENT, so it goes with it.
const char* const kSevenNames[] = {"TITLE", "ARTIST",      "ALBUM",   "GENRE",
                                   "DATE",  "TRACKNUMBER", "COMMENT", "DESCRIPTION"};

// A number and its total: "3/12" gives both, "3" takes the total given apart.
std::pair<QString, QString> NumberAndTotal(const QString& text, const QStringList& total) {
  // Only the first slash splits: "3/12" gives "3" and "12". "3/" has an empty own total, so {"12"}
  // supplies it. "3" with an empty list gives "3" and "", since value(0) of an empty list is
  // empty.
  const qsizetype slash = text.indexOf(QLatin1Char('/'));
  if (slash < 0) return {text.trimmed(), total.value(0).trimmed()};
  const QString own = text.mid(slash + 1).trimmed();
  return {text.left(slash).trimmed(), own.isEmpty() ? total.value(0).trimmed() : own};
}

// Names are collected first and removed after the loop, so the field map is not changed while it
// is iterated.
void RemoveCarried(TagLib::Ogg::XiphComment& comment) {
  TagLib::StringList carried;
  for (const auto& [name, values] : comment.fieldListMap()) {
    // Compared upper-cased, so "title", "Title" and "TITLE" are all removed.
    const QString key = FromTag(name).toUpper();
    bool seven = false;
    for (const char* known : kSevenNames) seven = seven || key == QLatin1String(known);
    // A field goes when it is one of the seven names (DESCRIPTION included) or when CarriedKey
    // maps it to a non-empty key; any other field is kept as it was.
    if (seven || !CarriedKey(key).isEmpty()) carried.append(name);
  }
  for (const TagLib::String& name : carried) comment.removeFields(name);
}

void WriteComment(TagLib::Ogg::XiphComment& comment, const TCommonTagsData& tags) {
  // Clearing first means a value that tags no longer holds leaves no old field behind, and one it
  // holds is not written twice.
  RemoveCarried(comment);
  const auto add = [&comment](const char* key, const QString& value) {
    // Empty values add no field; the false argument appends instead of replacing, so several
    // values of one extra key all survive.
    if (!value.isEmpty()) comment.addField(key, ToTag(value), false);
  };
  for (const auto& [key, value] : PlainValues(tags)) add(key, value);
  // The TRACKTOTAL extra is only the fallback: a total written into Track itself, as "3/12", wins
  // over it.
  const auto [track, trackTotal] =
      NumberAndTotal(tags.Track, tags.Extra.value(QStringLiteral("TRACKTOTAL")));
  add("TRACKNUMBER", track);
  // A total is dropped when there is no number to go with it; the disc pair below follows the same
  // rule.
  add("TRACKTOTAL", track.isEmpty() ? QString() : trackTotal);
  const auto [disc, discTotal] =
      NumberAndTotal(tags.Extra.value(QStringLiteral("DISCNUMBER")).value(0),
                     tags.Extra.value(QStringLiteral("DISCTOTAL")));
  add("DISCNUMBER", disc);
  add("DISCTOTAL", disc.isEmpty() ? QString() : discTotal);
  // These three keys were already written from the split above, so writing them again here would
  // double them.
  for (auto it = tags.Extra.cbegin(); it != tags.Extra.cend(); ++it) {
    const QString& key = it.key();
    if (key == QLatin1String("TRACKTOTAL") || key == QLatin1String("DISCNUMBER") ||
        key == QLatin1String("DISCTOTAL"))
      continue;
    for (const QString& value : it.value()) add(key.toLatin1().constData(), value);
  }
}

// A new picture block of the cover as the front cover; null for no cover.
TagLib::FLAC::Picture* FrontCover(const TCoverArt& cover) {
  // The type sniffed from the image bytes comes first, then the cover's stated type, then
  // image/jpeg.
  if (cover.IsEmpty()) return nullptr;
  QString mime = ImageMimeType(cover.Data);
  if (mime.isEmpty())
    mime = cover.MimeType.isEmpty() ? QStringLiteral("image/jpeg") : cover.MimeType;
  // The caller hands this block to TagLib's addPicture, which takes ownership of it.
  auto* picture = new TagLib::FLAC::Picture;
  picture->setType(TagLib::FLAC::Picture::FrontCover);
  picture->setMimeType(ToTag(mime));
  picture->setData(ToBytes(cover.Data));
  return picture;
}

}  // namespace

bool WriteXiphTags(TagLib::File& file, const TCommonTagsData& tags) {
  // A FLAC file is tested first because its comment block is reached through xiphComment(true),
  // which creates the block when the file has none.
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
    TagLib::Ogg::XiphComment& comment = *flac->xiphComment(true);
    WriteComment(comment, tags);
    // Pictures go into picture blocks, never into the comment as well.
    comment.removeAllPictures();
    // The comment's pictures and the file's picture blocks are both cleared, so at most one front
    // cover remains.
    flac->removePictures();
    if (TagLib::FLAC::Picture* picture = FrontCover(tags.Cover)) flac->addPicture(picture);
    return true;
  }
  // For Ogg Vorbis and Opus, tag() is the XiphComment; any other type gives null and the file is
  // left untouched.
  auto* comment = dynamic_cast<TagLib::Ogg::XiphComment*>(file.tag());
  if (!comment) return false;
  WriteComment(*comment, tags);
  comment->removeAllPictures();
  if (TagLib::FLAC::Picture* picture = FrontCover(tags.Cover)) comment->addPicture(picture);
  return true;
}

}  // namespace vorlind
