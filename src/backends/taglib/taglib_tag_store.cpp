#include "backends/taglib/taglib_tag_store.h"

#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include "backends/ffmpeg/ffmpeg_tag_reader.h"
#include "backends/taglib/taglib_covers.h"
#include "backends/taglib/taglib_full_set.h"
#include "backends/taglib/taglib_text.h"
#include "backends/taglib/taglib_xiph.h"

namespace vorlind {
namespace {

QString Joined(const TagLib::StringList& values) { return FromTag(values.toString(" / ")); }

// INFO chunks carry no encoding: UTF-8 where the bytes are valid UTF-8 (what FFmpeg and most
// current tools write), else the Latin-1 of older Windows tools.
class InfoTextHandler : public TagLib::RIFF::Info::StringHandler {
 public:
  TagLib::String parse(const TagLib::ByteVector& data) const override {
    const QByteArray bytes(data.data(), static_cast<qsizetype>(data.size()));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    // Fields are NUL-padded to an even length.
    while (text.endsWith(QChar(u'\0'))) text.chop(1);
    return ToTag(text);
  }
  TagLib::ByteVector render(const TagLib::String& text) const override {
    return text.data(TagLib::String::UTF8);
  }
};

// Tag::properties() is not virtual in TagLib 1: the map must come from the file or from the
// concrete tag type, or the year and track arrive as bare numbers.
TCommonTagsData FromTagLib(const TagLib::Tag& tag, const TagLib::PropertyMap& properties) {
  const auto value = [&properties](const char* key) {
    return properties.contains(key) ? Joined(properties[key]) : QString();
  };
  TCommonTagsData tags;
  tags.Album = value("ALBUM");
  tags.Artist = value("ARTIST");
  // comment() picks the comment without a description where there are several.
  tags.Comment = FromTag(tag.comment());
  // FFmpeg writes an MP3's comment as a user text frame named "comment".
  if (tags.Comment.isEmpty()) tags.Comment = value("COMMENT");
  tags.Genre = value("GENRE");
  tags.Title = value("TITLE");
  tags.Year = value("DATE");
  if (tags.Year.isEmpty() && tag.year() != 0) tags.Year = QString::number(tag.year());
  tags.Track = value("TRACKNUMBER");
  if (tags.Track.isEmpty() && tag.track() != 0) tags.Track = QString::number(tag.track());
  tags.Extra = ExtraFromProperties(properties);
  return tags;
}

TCommonTagsData FromInfo(const TagLib::RIFF::Info::Tag& info) {
  const auto field = [&info](const char* id) { return FromTag(info.fieldText(id)); };
  TCommonTagsData tags;
  tags.Album = field("IPRD");
  tags.Artist = field("IART");
  tags.Comment = field("ICMT");
  tags.Genre = field("IGNR");
  tags.Title = field("INAM");
  tags.Year = field("ICRD");
  tags.Track = field("IPRT");
  if (tags.Track.isEmpty()) tags.Track = field("ITRK");
  return tags;
}

QString LowerExtension(const QString& path) { return QFileInfo(path).suffix().toLower(); }

// Formats whose tags TagLib reads, by extension. Left to itself, FileRef also guesses from the
// content and takes, say, a Matroska file holding FLAC for a FLAC file.
bool TagLibKnows(const QString& extension) {
  static const QStringList known = {"mp3",  "mp2", "m4a",  "m4b",  "mp4", "ogg", "oga",
                                    "opus", "spx", "flac", "wma",  "asf", "ape", "mpc",
                                    "wv",   "tta", "aif",  "aiff", "aifc"};
  return known.contains(extension);
}

TagLib::String::Type EncodingFor(const TagLib::String& value) {
  return value.isLatin1() ? TagLib::String::Latin1 : TagLib::String::UTF16;
}

// Replaces the frames of one id by a single text frame, or removes them for an empty value.
void SetTextFrame(TagLib::ID3v2::Tag& tag, const char* id, const QString& text) {
  tag.removeFrames(id);
  if (text.isEmpty()) return;
  const TagLib::String value = ToTag(text);
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, EncodingFor(value));
  frame->setText(value);
  tag.addFrame(frame);
}

void WriteId3v2(TagLib::ID3v2::Tag& tag, const TCommonTagsData& tags) {
  SetTextFrame(tag, "TRCK", WithTotal(tags.Track, tags.Extra.value(QStringLiteral("TRACKTOTAL"))));
  SetTextFrame(tag, "TIT2", tags.Title);
  SetTextFrame(tag, "TPE1", tags.Artist);
  SetTextFrame(tag, "TALB", tags.Album);
  SetTextFrame(tag, "TCON", tags.Genre);
  // A TDRC frame would be cut to four Latin-1 characters when saved as ID3v2.3; a TYER frame of
  // our own keeps the year whole.
  tag.removeFrames("TDRC");
  tag.removeFrames("TDAT");
  tag.removeFrames("TIME");
  SetTextFrame(tag, "TYER", tags.Year);

  // Comments with a description (encoder notes and the like) are left alone; a user text
  // frame named "comment" (as FFmpeg writes one) is the comment under another name.
  const TagLib::ID3v2::FrameList comments = tag.frameList("COMM");
  for (TagLib::ID3v2::Frame* frame : comments) {
    auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
    if (comment && comment->description().isEmpty()) tag.removeFrame(frame);
  }
  const TagLib::ID3v2::FrameList userTexts = tag.frameList("TXXX");
  for (TagLib::ID3v2::Frame* frame : userTexts) {
    auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
    if (text && text->description().upper() == "COMMENT") tag.removeFrame(frame);
  }
  if (!tags.Comment.isEmpty()) {
    const TagLib::String value = ToTag(tags.Comment);
    auto* comment = new TagLib::ID3v2::CommentsFrame(EncodingFor(value));
    comment->setLanguage("eng");
    comment->setText(value);
    tag.addFrame(comment);
  }
  WriteId3v2Extra(tag, tags.Extra);
  WriteId3v2Cover(tag, tags.Cover);
}

void WriteInfo(TagLib::RIFF::Info::Tag& info, const TCommonTagsData& tags) {
  info.setFieldText("IPRT", ToTag(tags.Track));
  info.removeField("ITRK");
  info.setFieldText("INAM", ToTag(tags.Title));
  info.setFieldText("IART", ToTag(tags.Artist));
  info.setFieldText("IPRD", ToTag(tags.Album));
  info.setFieldText("IGNR", ToTag(tags.Genre));
  info.setFieldText("ICRD", ToTag(tags.Year));
  info.setFieldText("ICMT", ToTag(tags.Comment));
}

void SetMp4Text(TagLib::MP4::Tag& tag, const char* atom, const QString& text) {
  if (text.isEmpty()) {
    tag.removeItem(atom);
  } else {
    tag.setItem(atom, TagLib::MP4::Item(TagLib::StringList(ToTag(text))));
  }
}

bool WriteMp4(const QString& path, const TCommonTagsData& tags) {
  TagLib::MP4::File file(QFile::encodeName(path).constData(), false);
  if (!file.isValid() || !file.tag()) return false;
  TagLib::MP4::Tag& tag = *file.tag();
  auto [number, total] = NumberPair(tags.Track);
  if (total == 0) total = NumberPair(tags.Extra.value(QStringLiteral("TRACKTOTAL")).value(0)).first;
  if (number > 0) {
    tag.setItem("trkn", TagLib::MP4::Item(number, total));
  } else {
    tag.removeItem("trkn");
  }
  SetMp4Text(tag, "\251nam", tags.Title);
  SetMp4Text(tag, "\251ART", tags.Artist);
  SetMp4Text(tag, "\251alb", tags.Album);
  tag.removeItem("gnre");  // a numeric genre would stand beside the text one
  SetMp4Text(tag, "\251gen", tags.Genre);
  SetMp4Text(tag, "\251day", tags.Year);
  SetMp4Text(tag, "\251cmt", tags.Comment);
  WriteMp4Extra(tag, tags.Extra);
  WriteMp4Cover(tag, tags.Cover);
  return file.save();
}

bool WriteMpeg(const QString& path, const TCommonTagsData& tags) {
  TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
  if (!file.isOpen()) return false;
  WriteId3v2(*file.ID3v2Tag(true), tags);
  return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3,
                   TagLib::File::DoNotDuplicate);
}

bool WriteWav(const QString& path, const TCommonTagsData& tags) {
  TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData(), false);
  if (!file.isValid()) return false;
  WriteId3v2(*file.ID3v2Tag(), tags);
  WriteInfo(*file.InfoTag(), tags);
  return file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v3);
}

bool WriteOther(const QString& path, const TCommonTagsData& tags) {
  TagLib::FileRef file(QFile::encodeName(path).constData(), false);
  if (file.isNull() || !file.tag()) return false;
  // FLAC, Ogg Vorbis and Opus: every value in its own comment, and the cover.
  if (WriteXiphTags(*file.file(), tags)) return file.save();
  TagLib::PropertyMap properties = file.file()->properties();
  const auto set = [&properties](const char* key, const QString& text) {
    if (text.isEmpty()) {
      properties.erase(key);
    } else {
      properties.replace(key, TagLib::StringList(ToTag(text)));
    }
  };
  set("TRACKNUMBER", tags.Track);
  for (const auto& [key, value] : PlainValues(tags)) set(key, value);
  for (const char* key : kExtraTagKeys) {
    const QString value = tags.Extra.value(QLatin1String(key)).join(QStringLiteral(" / "));
    set(key, value);
  }
  file.file()->setProperties(properties);
  return file.save();
}

}  // namespace

TaglibTagStore::TaglibTagStore() {
  static const InfoTextHandler handler;
  TagLib::RIFF::Info::Tag::setStringHandler(&handler);
}

TCommonTagsData TaglibTagStore::Read(const QString& path) {
  return ReadTags(path, true, [&path] { return ReadFfmpegTags(path); });
}

TCommonTagsData TaglibTagStore::ReadWith(const QString& path, const Fallback& fallback) {
  return ReadTags(path, true, fallback);
}

TCommonTagsData TaglibTagStore::ReadValues(const QString& path) {
  return ReadTags(path, false, [&path] { return ReadFfmpegTags(path); });
}

TCommonTagsData TaglibTagStore::ReadTags(const QString& path, bool whole,
                                         const Fallback& fallback) {
  if (!QFileInfo(path).isFile()) return {};
  const QByteArray name = QFile::encodeName(path);
  const QString extension = LowerExtension(path);
  TCommonTagsData tags;
  if (extension == QLatin1String("wav")) {
    TagLib::RIFF::WAV::File file(name.constData(), false);
    if (file.isValid()) {
      if (!file.hasID3v2Tag()) return FromInfo(*file.InfoTag());
      tags = FromTagLib(*file.ID3v2Tag(), file.ID3v2Tag()->properties());
      if (whole) tags.Cover = Id3v2Cover(*file.ID3v2Tag());
      return tags;
    }
  } else if (extension == QLatin1String("aac")) {
    // FileRef does not take raw ADTS, but its ID3v2 tag reads like an MP3's.
    TagLib::MPEG::File file(name.constData(), false);
    if (file.isOpen() && file.hasID3v2Tag()) {
      tags = FromTagLib(*file.ID3v2Tag(), file.ID3v2Tag()->properties());
      if (whole) tags.Cover = Id3v2Cover(*file.ID3v2Tag());
    }
  } else if (TagLibKnows(extension)) {
    TagLib::FileRef file(name.constData(), false);
    if (!file.isNull() && file.tag()) {
      tags = FromTagLib(*file.tag(), file.file()->properties());
      // TagLib 1.13 leaves the MP4 freeform atoms it has no name for out of the map.
      if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file.file()); mp4 && mp4->tag())
        AddMp4Freeform(*mp4->tag(), tags.Extra);
      if (whole) tags.Cover = ReadCover(*file.file());
    }
  }
  // The values alone: what TagLib found in a format it knows is the answer.
  if (!whole && (extension == QLatin1String("wav") || extension == QLatin1String("aac") ||
                 TagLibKnows(extension))) {
    tags.Cover = {};
    return tags;
  }
  // Tags in places TagLib does not look (or a container it does not know) may still be
  // FFmpeg's, and so may a picture.
  TCoverArt cover = tags.Cover;
  tags.Cover = {};
  const bool noTags = tags == TCommonTagsData{};
  if ((noTags || cover.IsEmpty()) && fallback) {
    const TCommonTagsData found = fallback();
    if (noTags) tags = found;
    if (cover.IsEmpty()) cover = found.Cover;
  }
  tags.Cover = cover;
  return tags;
}

bool TaglibTagStore::Write(const QString& path, const TCommonTagsData& tags) {
  if (!QFileInfo(path).isFile()) return false;
  const QString extension = LowerExtension(path);
  if (extension == QLatin1String("mp3") || extension == QLatin1String("aac"))
    return WriteMpeg(path, tags);
  if (extension == QLatin1String("m4a") || extension == QLatin1String("mp4") ||
      extension == QLatin1String("m4b"))
    return WriteMp4(path, tags);
  if (extension == QLatin1String("wav")) return WriteWav(path, tags);
  return WriteOther(path, tags);
}

}  // namespace vorlind
