/*
 * Moves the tag values beyond the basic ones between TagLib and the ExtraValues map. Reading asks
 * CarriedKey which property or freeform atom names count, keeps the first values found under each
 * key and drops empty strings. Writing to ID3v2 or MP4 first removes every frame or atom that may
 * hold a carried value, then adds one per key in the map, so no stale value survives. A disc total
 * is folded into the disc number's field rather than written on its own.
 */
#include "backends/taglib/taglib_full_set.h"

#include <taglib/id3v2frame.h>
#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>

#include <cmath>

#include "backends/taglib/taglib_text.h"

namespace vorlind {
namespace {

// Freeform atom names are this prefix plus a name, as in "----:com.apple.iTunes:MusicBrainz Track
// Id".
const QString kFreeformPrefix = QStringLiteral("----:com.apple.iTunes:");

// Names as MusicBrainz Picard writes them in MP4 freeform atoms; ReplayGain atoms use the key
// in lower case.
const QMap<QString, QString> kPicardNames = {
    {"MUSICBRAINZ_TRACKID", "MusicBrainz Track Id"},
    {"MUSICBRAINZ_ALBUMID", "MusicBrainz Album Id"},
    {"MUSICBRAINZ_ARTISTID", "MusicBrainz Artist Id"},
    {"MUSICBRAINZ_ALBUMARTISTID", "MusicBrainz Album Artist Id"},
    {"MUSICBRAINZ_RELEASEGROUPID", "MusicBrainz Release Group Id"},
    {"MUSICBRAINZ_RELEASETRACKID", "MusicBrainz Release Track Id"},
    {"MUSICBRAINZ_WORKID", "MusicBrainz Work Id"},
};

// Order is kept. A list of only empty strings becomes empty, which callers treat as no value at
// all.
QStringList NonEmpty(const QStringList& values) {
  QStringList kept;
  for (const QString& value : values) {
    if (!value.isEmpty()) kept << value;
  }
  return kept;
}

TagLib::StringList ToTagList(const QStringList& values) {
  TagLib::StringList list;
  for (const QString& value : values) list.append(ToTag(value));
  return list;
}

// A key missing from the table falls back to lower case, so REPLAYGAIN_TRACK_GAIN becomes
// replaygain_track_gain.
QString FreeformName(const QString& key) { return kPicardNames.value(key, key.toLower()); }

}  // namespace

ExtraValues ExtraFromProperties(const TagLib::PropertyMap& properties) {
  ExtraValues extra;
  for (const auto& [name, values] : properties) {
    const QString key = CarriedKey(FromTag(name));
    // A key already present keeps its first values, and names that CarriedKey maps to an empty key
    // are skipped.
    if (key.isEmpty() || extra.contains(key)) continue;
    QStringList texts;
    for (const TagLib::String& value : values) texts << FromTag(value);
    texts = NonEmpty(texts);
    if (!texts.isEmpty()) extra.insert(key, texts);
  }
  return extra;
}

void AddMp4Freeform(const TagLib::MP4::Tag& tag, ExtraValues& extra) {
  const TagLib::MP4::ItemMap& items = tag.itemMap();
  for (auto it = items.begin(); it != items.end(); ++it) {
    const QString atom = FromTag(it->first);
    if (!atom.startsWith(QLatin1String("----:"))) continue;
    // section(':', 2) takes the text after the second colon: "----:com.apple.iTunes:MusicBrainz
    // Album Id" gives "MusicBrainz Album Id" for CarriedKey to name.
    const QString key = CarriedKey(atom.section(QLatin1Char(':'), 2));
    if (key.isEmpty() || extra.contains(key)) continue;
    QStringList texts;
    for (const TagLib::String& value : it->second.toStringList()) texts << FromTag(value);
    texts = NonEmpty(texts);
    if (!texts.isEmpty()) extra.insert(key, texts);
  }
}

// " 3 / 12 " gives (3, 12), "x/5" gives (0, 5) and "07" gives (7, 0). Only leading ASCII digits
// count, and a digit run too long for an int gives 0.
std::pair<int, int> NumberPair(const QString& text) {
  const auto leading = [](QStringView part) {
    qsizetype digits = 0;
    while (digits < part.size() && part[digits] >= u'0' && part[digits] <= u'9') ++digits;
    return digits == 0 ? 0 : part.left(digits).toInt();
  };
  const QString trimmed = text.trimmed();
  const qsizetype slash = trimmed.indexOf(u'/');
  return {leading(trimmed), slash < 0 ? 0 : leading(QStringView(trimmed).mid(slash + 1).trimmed())};
}

// Number "3" with total {"12"} gives "3/12". "3/10", or a blank number, comes back unchanged
// whatever the total.
QString WithTotal(const QString& number, const QStringList& total) {
  if (number.trimmed().isEmpty() || number.contains(QLatin1Char('/')) || total.isEmpty())
    return number;
  return number + QLatin1Char('/') + total.first();
}

void WriteId3v2Extra(TagLib::ID3v2::Tag& tag, const ExtraValues& extra) {
  // Every frame that holds a carried value goes, whatever form it has (a TXXX "TOTALTRACKS",
  // lyrics with a description, a UFID of MusicBrainz).
  for (const char* id : {"TPE2", "TPOS", "TCOM", "TBPM", "USLT"}) tag.removeFrames(id);
  // The list is held as a copy, so removing frames does not alter the list being walked.
  const TagLib::ID3v2::FrameList userTexts = tag.frameList("TXXX");
  for (TagLib::ID3v2::Frame* frame : userTexts) {
    auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
    if (text && !CarriedKey(FromTag(text->description())).isEmpty()) tag.removeFrame(frame);
  }
  const TagLib::ID3v2::FrameList identifiers = tag.frameList("UFID");
  for (TagLib::ID3v2::Frame* frame : identifiers) {
    auto* identifier = dynamic_cast<TagLib::ID3v2::UniqueFileIdentifierFrame*>(frame);
    // Only MusicBrainz's UFID is removed; identifiers of other owners stay.
    if (identifier && identifier->owner() == "http://musicbrainz.org") tag.removeFrame(frame);
  }
  for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
    const QString& key = it.key();
    // Totals are never written alone: the disc total joins TPOS below, and WriteId3v2 puts the
    // track total into TRCK.
    if (key == QLatin1String("TRACKTOTAL") || key == QLatin1String("DISCTOTAL")) continue;
    QStringList values = NonEmpty(it.value());
    if (values.isEmpty()) continue;
    // DISCNUMBER "2" with DISCTOTAL {"3"} becomes "2/3"; only the first disc value is kept.
    if (key == QLatin1String("DISCNUMBER"))
      values = {WithTotal(values.first(), extra.value(QStringLiteral("DISCTOTAL")))};
    // TagLib knows each key's frame: TPE2, TPOS, TCOM, USLT, TBPM, UFID, or a TXXX named as
    // Picard names it.
    tag.addFrame(TagLib::ID3v2::Frame::createTextualFrame(ToTag(key), ToTagList(values)));
  }
}

void WriteMp4Extra(TagLib::MP4::Tag& tag, const ExtraValues& extra) {
  for (const char* atom : {"aART", "\251wrt", "\251lyr", "tmpo", "disk"}) tag.removeItem(atom);
  // Names are gathered first and removed after the loop, so the item map is not changed while it
  // is being walked.
  TagLib::StringList carriedFreeform;
  const TagLib::MP4::ItemMap& items = tag.itemMap();
  for (auto it = items.begin(); it != items.end(); ++it) {
    const QString atom = FromTag(it->first);
    if (atom.startsWith(QLatin1String("----:")) &&
        !CarriedKey(atom.section(QLatin1Char(':'), 2)).isEmpty())
      carriedFreeform.append(it->first);
  }
  for (const TagLib::String& atom : carriedFreeform) tag.removeItem(atom);

  const auto text = [&extra](const char* key) { return NonEmpty(extra.value(QLatin1String(key))); };
  const auto setText = [&tag](const TagLib::String& atom, const QStringList& values) {
    if (!values.isEmpty()) tag.setItem(atom, TagLib::MP4::Item(ToTagList(values)));
  };
  setText("aART", text("ALBUMARTIST"));
  setText("\251wrt", text("COMPOSER"));
  setText("\251lyr", text("LYRICS"));
  const QStringList bpm = text("BPM");
  if (!bpm.isEmpty()) {
    // tmpo holds a whole number.
    bool ok = false;
    const double beats = bpm.first().trimmed().toDouble(&ok);
    // "120.6" becomes 121. Text that is not a number, or a value outside [1, 65536), leaves tmpo
    // unset.
    if (ok && beats >= 1 && beats < 65536)
      tag.setItem("tmpo", TagLib::MP4::Item(int(std::lround(beats))));
  }
  const QStringList disc = text("DISCNUMBER");
  if (!disc.isEmpty()) {
    auto [number, total] = NumberPair(disc.first());
    // Disc "2" with DISCTOTAL {"3"} gives disk (2, 3). A missing total stays 0, and a number of 0
    // leaves disk unset.
    if (total == 0) total = NumberPair(text("DISCTOTAL").value(0)).first;
    if (number > 0) tag.setItem("disk", TagLib::MP4::Item(number, total));
  }
  for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
    // Only MUSICBRAINZ_ and REPLAYGAIN_ keys become freeform atoms; other keys get no atom here.
    const bool freeform = it.key().startsWith(QLatin1String("MUSICBRAINZ_")) ||
                          it.key().startsWith(QLatin1String("REPLAYGAIN_"));
    if (freeform) setText(ToTag(kFreeformPrefix + FreeformName(it.key())), NonEmpty(it.value()));
  }
}

}  // namespace vorlind
