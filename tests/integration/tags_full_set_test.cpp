// The full tag set and the front cover carried from each kind of source into each output
// format through the real conversion, read back with an independent reader (mutagen).
#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>

#include "backends/ffmpeg/ffmpeg_audio_library.h"
#include "backends/system/desktop_session.h"
#include "backends/system/process_priority.h"
#include "backends/system/running_program.h"
#include "backends/taglib/taglib_tag_store.h"
#include "core/engine/converter.h"
#include "core/engine/tag_transfer.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/real_converter.h"
#include "support/tags_print.h"
#include "support/tree_listing.h"

namespace vorlind {
namespace {

// Every value of the set as read_tags.py names it in an output.
const QList<QPair<QString, QString>> kExpected = {
    {"TITLE", "Ночная песня"},
    {"ARTIST", "坂本龍一"},
    {"ALBUM", "Ελληνικό άλμπουμ"},
    {"GENRE", "Электроника"},
    {"DATE", "2024"},
    {"COMMENT", "Заметка 注释"},
    {"TRACKNUMBER", "3/12"},
    {"DISCNUMBER", "1/2"},
    {"ALBUMARTIST", "Сергей Прокофьев"},
    {"COMPOSER", "Équipe 作曲家"},
    {"LYRICS", "Первая строка\n第二行"},
    {"BPM", "120"},
    {"MUSICBRAINZ_TRACKID", "a1f3c0de-0000-4000-8000-000000000001"},
    {"MUSICBRAINZ_ALBUMID", "a1f3c0de-0000-4000-8000-000000000002"},
    {"MUSICBRAINZ_ARTISTID", "a1f3c0de-0000-4000-8000-000000000003"},
    {"MUSICBRAINZ_ALBUMARTISTID", "a1f3c0de-0000-4000-8000-000000000004"},
    {"MUSICBRAINZ_RELEASEGROUPID", "a1f3c0de-0000-4000-8000-000000000005"},
    {"MUSICBRAINZ_RELEASETRACKID", "a1f3c0de-0000-4000-8000-000000000006"},
    {"MUSICBRAINZ_WORKID", "a1f3c0de-0000-4000-8000-000000000007"},
    {"REPLAYGAIN_TRACK_GAIN", "-6.50 dB"},
    {"REPLAYGAIN_TRACK_PEAK", "0.988525"},
    {"REPLAYGAIN_ALBUM_GAIN", "-7.10 dB"},
    {"REPLAYGAIN_ALBUM_PEAK", "0.999969"},
};
// A value of no carried kind: it stays behind.
const char kNotCarried[] = "CATALOGNUMBER";

// Linear search through kExpected; gives an empty string for a key not in the list.
QString ExpectedValue(const char* key) {
  for (const auto& [name, value] : kExpected) {
    if (name == QLatin1String(key)) return value;
  }
  return QString();
}

// Goes through a UTF-8 std::string, so the Cyrillic, Greek and CJK values keep their characters.
TagLib::String T(const QString& text) {
  return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}
// Takes an explicit length, so zero bytes inside picture data are kept.
TagLib::ByteVector B(const QByteArray& bytes) {
  return TagLib::ByteVector(bytes.constData(), static_cast<unsigned int>(bytes.size()));
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pictures made once: the front cover (a JPEG), another front cover (a PNG) and a back cover.
struct Pictures {
  QByteArray FrontJpeg, FrontPng, Back;
};

// Returns a new picture for the caller to hand to addPicture, and TagLib's file or comment takes
// ownership of it.
TagLib::FLAC::Picture* FlacPicture(const QByteArray& data, const char* mime,
                                   TagLib::FLAC::Picture::Type type) {
  auto* picture = new TagLib::FLAC::Picture;
  picture->setType(type);
  picture->setMimeType(mime);
  picture->setData(B(data));
  return picture;
}

// Vorbis comments with the totals in fields of their own, under either name.
void TagXiph(TagLib::Ogg::XiphComment& comment, const char* trackTotalName,
             const char* discTotalName) {
  // "3/12" and "1/2" are split: the number stays in TRACKNUMBER or DISCNUMBER, and the total goes
  // under the name given. Every other key is written as listed, and the catalog number is added
  // too.
  for (const auto& [key, value] : kExpected) {
    if (key == "TRACKNUMBER") {
      comment.addField("TRACKNUMBER", "3");
      comment.addField(trackTotalName, "12");
    } else if (key == "DISCNUMBER") {
      comment.addField("DISCNUMBER", "1");
      comment.addField(discTotalName, "2");
    } else {
      comment.addField(T(key), T(value));
    }
  }
  comment.addField(kNotCarried, "CAT-001");
}

bool TagFlac(const QString& path, const Pictures& pictures) {
  TagLib::FLAC::File file(QFile::encodeName(path).constData());
  // FLAC uses TRACKTOTAL and TOTALDISCS while Vorbis uses TOTALTRACKS and DISCTOTAL, so the reader
  // is tested on both spellings. The argument true creates the comment block if it is absent.
  TagXiph(*file.xiphComment(true), "TRACKTOTAL", "TOTALDISCS");
  // The back cover comes first: the front cover is still the one carried.
  file.addPicture(FlacPicture(pictures.Back, "image/png", TagLib::FLAC::Picture::BackCover));
  file.addPicture(FlacPicture(pictures.FrontJpeg, "image/jpeg", TagLib::FLAC::Picture::FrontCover));
  return file.save();
}

bool TagVorbis(const QString& path, const Pictures& pictures) {
  TagLib::Ogg::Vorbis::File file(QFile::encodeName(path).constData());
  // The Vorbis picture goes into the comment itself through addPicture.
  TagXiph(*file.tag(), "TOTALTRACKS", "DISCTOTAL");
  // Only a PNG front cover is given, which is why this source is marked PngCover.
  file.tag()->addPicture(
      FlacPicture(pictures.FrontPng, "image/png", TagLib::FLAC::Picture::FrontCover));
  return file.save();
}

// ID3v2.4 as TagLib writes the property names (TXXX frames as Picard names them, a UFID).
bool TagMp3(const QString& path, const Pictures& pictures) {
  TagLib::MPEG::File file(QFile::encodeName(path).constData());
  TagLib::PropertyMap properties;
  for (const auto& [key, value] : kExpected)
    properties.insert(T(key), TagLib::StringList(T(value)));
  properties.insert(kNotCarried, TagLib::StringList("CAT-001"));
  // ID3v2Tag(true) creates the tag if it is absent. setProperties turns each property name into
  // its frame.
  file.ID3v2Tag(true)->setProperties(properties);
  // The back cover again comes before the front, as in the FLAC source.
  for (const auto& [data, mime, type] :
       {std::tuple{pictures.Back, "image/png", TagLib::ID3v2::AttachedPictureFrame::BackCover},
        std::tuple{pictures.FrontJpeg, "image/jpeg",
                   TagLib::ID3v2::AttachedPictureFrame::FrontCover}}) {
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setType(type);
    frame->setMimeType(mime);
    frame->setPicture(B(data));
    // The tag takes ownership of the frame once it is added.
    file.ID3v2Tag()->addFrame(frame);
  }
  // Writes only an ID3v2.4 tag and strips any other tag types from the file.
  return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4);
}

// MP4 atoms as iTunes and Picard write them.
bool TagM4a(const QString& path, const Pictures& pictures) {
  TagLib::MP4::File file(QFile::encodeName(path).constData());
  TagLib::MP4::Tag& tag = *file.tag();
  // Stores the value that kExpected holds for the key under the given atom.
  const auto text = [&tag](const char* atom, const char* key) {
    tag.setItem(atom, TagLib::MP4::Item(TagLib::StringList(T(ExpectedValue(key)))));
  };
  text("\251nam", "TITLE");
  text("\251ART", "ARTIST");
  text("\251alb", "ALBUM");
  text("\251gen", "GENRE");
  text("\251day", "DATE");
  text("\251cmt", "COMMENT");
  text("aART", "ALBUMARTIST");
  text("\251wrt", "COMPOSER");
  text("\251lyr", "LYRICS");
  // Track and disc are integer pairs of number and total, and the tempo is a plain integer.
  tag.setItem("trkn", TagLib::MP4::Item(3, 12));
  tag.setItem("disk", TagLib::MP4::Item(1, 2));
  tag.setItem("tmpo", TagLib::MP4::Item(120));
  // Freeform atoms under the "----:com.apple.iTunes:" prefix. CATALOGNUMBER has no key and gets
  // the fixed value that is never carried.
  const QList<QPair<const char*, const char*>> freeform = {
      {"MusicBrainz Track Id", "MUSICBRAINZ_TRACKID"},
      {"MusicBrainz Album Id", "MUSICBRAINZ_ALBUMID"},
      {"MusicBrainz Artist Id", "MUSICBRAINZ_ARTISTID"},
      {"MusicBrainz Album Artist Id", "MUSICBRAINZ_ALBUMARTISTID"},
      {"MusicBrainz Release Group Id", "MUSICBRAINZ_RELEASEGROUPID"},
      {"MusicBrainz Release Track Id", "MUSICBRAINZ_RELEASETRACKID"},
      {"MusicBrainz Work Id", "MUSICBRAINZ_WORKID"},
      {"replaygain_track_gain", "REPLAYGAIN_TRACK_GAIN"},
      {"replaygain_track_peak", "REPLAYGAIN_TRACK_PEAK"},
      {"replaygain_album_gain", "REPLAYGAIN_ALBUM_GAIN"},
      {"replaygain_album_peak", "REPLAYGAIN_ALBUM_PEAK"},
      {"CATALOGNUMBER", nullptr}};
  for (const auto& [name, key] : freeform) {
    tag.setItem(TagLib::String("----:com.apple.iTunes:") + name,
                TagLib::MP4::Item(TagLib::StringList(key ? T(ExpectedValue(key)) : "CAT-001")));
  }
  // A single JPEG cover; MP4 covers carry no picture type.
  TagLib::MP4::CoverArtList covers;
  covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, B(pictures.FrontJpeg)));
  tag.setItem("covr", TagLib::MP4::Item(covers));
  return file.save();
}

struct Source {
  const char* Name;
  const char* Extension;
  QStringList CodecArgs;
  std::function<bool(const QString&, const Pictures&)> Tag;
  bool PngCover;  // else the JPEG front cover
};

// Four sources in four containers, each tagged by its own function.
const Source kSources[] = {
    {"Flac", "flac", {"-c:a", "flac"}, TagFlac, false},
    {"Mp3", "mp3", {"-c:a", "libmp3lame"}, TagMp3, false},
    {"M4a", "m4a", {"-c:a", "aac"}, TagM4a, false},
    {"Vorbis", "ogg", {"-c:a", "libvorbis"}, TagVorbis, true},
};

struct Output {
  const char* Name;
  int Format;
  const char* Extension;
  bool Typed;         // pictures have types (all but MP4)
  bool Xiph;          // Vorbis comments: the totals in comments of their own
  QStringList Codec;  // what ffmpeg makes an untagged file of the format with
};

// Seven outputs, so each of the four sources gives 28 conversions in all.
const Output kOutputs[] = {
    {"Aac", kFormatAac, "aac", true, false, {"-c:a", "aac", "-f", "adts"}},
    {"M4a", kFormatM4a, "m4a", false, false, {"-c:a", "aac"}},
    {"Mp3", kFormatMp3, "mp3", true, false, {"-c:a", "libmp3lame"}},
    {"Wav", kFormatWav, "wav", true, false, {"-c:a", "pcm_s16le"}},
    {"Opus", kFormatOpus, "opus", true, true, {"-c:a", "libopus"}},
    {"Flac", kFormatFlac, "flac", true, true, {"-c:a", "flac"}},
    {"Ogg", kFormatOgg, "ogg", true, true, {"-c:a", "libvorbis"}},
};

// gtest prints the parameters by these names.
void PrintTo(const Source& source, std::ostream* out) { *out << source.Name; }
void PrintTo(const Output& output, std::ostream* out) { *out << output.Name; }

// Pictures and tagged sources made once for the whole program: ffmpeg is the slow part.
struct Fixtures {
  QTemporaryDir dir;
  Pictures pictures;
  Fixtures() {
    const QString jpeg = dir.filePath("front.jpg"), png = dir.filePath("front.png");
    const QString back = dir.filePath("back.png");
    EXPECT_TRUE(test::MakeImage(jpeg, 64, 48));
    EXPECT_TRUE(test::MakeImage(png, 40, 40));
    EXPECT_TRUE(test::MakeImage(back, 32, 32));
    // The bytes are read once, and later comparisons use these arrays instead of the files.
    pictures = {ReadAll(jpeg), ReadAll(png), ReadAll(back)};
  }
  // Each source is made and tagged on the first request only. Later calls return the same path, so
  // every test shares one tagged copy per extension.
  QString SourceFor(const Source& source) {
    const QString path = dir.filePath(QStringLiteral("source.") + source.Extension);
    if (!QFile::exists(path)) {
      EXPECT_TRUE(test::MakeTone(path, 1.0, source.CodecArgs));
      EXPECT_TRUE(source.Tag(path, pictures)) << path.toStdString();
    }
    return path;
  }
};

Fixtures& Shared() {
  static Fixtures fixtures;
  return fixtures;
}

class FullSet : public ::testing::TestWithParam<std::tuple<Source, Output>> {};

TEST_P(FullSet, EveryValueAndTheFrontCoverReachTheOutput) {
  // The tuple parameter unpacks into the source and the output description.
  const auto& [source, output] = GetParam();
  const QString sourcePath = Shared().SourceFor(source);
  QTemporaryDir dir;
  // The copy goes into its own "src" folder, so the shared folder's picture files never sit beside
  // the source being converted.
  const QString song = dir.filePath(QStringLiteral("src/song.") + source.Extension);
  // The mkpath result is not checked; a failure shows up in the copy's ASSERT.
  QDir().mkpath(dir.filePath("src"));
  ASSERT_TRUE(QFile::copy(sourcePath, song));

  test::RealConverter rig(dir.filePath("out"));
  TJobState& job = rig.job;
  ASSERT_EQ(rig.Convert(song, output.Format), TConvertResult::Converted);

  const QJsonObject read =
      test::ReadTagsIndependently(job.DestinationDir + "/song." + output.Extension);
  const QJsonObject values = read["tags"].toObject();
  // A copy of the expected list, adjusted for the output's way of storing totals.
  QList<QPair<QString, QString>> expected = kExpected;
  if (output.Xiph) {
    for (auto& [key, value] : expected) {
      // For Vorbis-comment outputs, "3/12" becomes "3" and "1/2" becomes "1", and the totals are
      // expected as TRACKTOTAL=12 and DISCTOTAL=2.
      if (key == "TRACKNUMBER" || key == "DISCNUMBER") value = value.section('/', 0, 0);
    }
    expected += {{"TRACKTOTAL", "12"}, {"DISCTOTAL", "2"}};
  }
  for (const auto& [key, value] : expected) {
    // Each key must hold exactly one value, equal to the expected one.
    EXPECT_EQ(values[key].toArray().first().toString(), value) << key.toStdString();
    EXPECT_EQ(values[key].toArray().size(), 1) << key.toStdString();
  }
  EXPECT_FALSE(values.contains(kNotCarried));
  // The source-side spellings of the totals must not appear in any output.
  for (const char* other : {"TOTALTRACKS", "TOTALDISCS"}) EXPECT_FALSE(values.contains(other));
  if (!output.Xiph) {
    EXPECT_FALSE(values.contains("TRACKTOTAL"));  // in TRACKNUMBER's "3/12"
  }

  // The expected cover depends on the source alone: the PNG for Vorbis, the JPEG otherwise, and
  // never the back cover.
  const QByteArray& cover =
      source.PngCover ? Shared().pictures.FrontPng : Shared().pictures.FrontJpeg;
  const QJsonObject written = read["cover"].toObject();
  EXPECT_EQ(written["sha1"].toString(), test::Sha1Hex(cover));
  EXPECT_EQ(written["mime"].toString(), source.PngCover ? "image/png" : "image/jpeg");
  // MP4 pictures have no type, so the front-cover type 3 is checked only elsewhere.
  if (output.Typed) {
    EXPECT_EQ(written["type"].toInt(), 3);
  }
}

INSTANTIATE_TEST_SUITE_P(EverySourceIntoEveryFormat, FullSet,
                         ::testing::Combine(::testing::ValuesIn(kSources),
                                            ::testing::ValuesIn(kOutputs)),
                         [](const auto& test) {
                           // Names each instance after both parameters, such as "FlacToMp3".
                           return std::string(std::get<0>(test.param).Name) + "To" +
                                  std::get<1>(test.param).Name;
                         });

// A source with no values at all empties every carried value and the cover of an output that
// had them.
TEST(FullSet, UntaggedSourceClearsTheOutput) {
  // kSources[1] is the Mp3 source.
  const Source& tagged = kSources[1];
  QTemporaryDir dir;
  const QString plain = dir.filePath("plain.flac");
  ASSERT_TRUE(test::MakeTone(plain, 0.5, {"-c:a", "flac"}));
  TaglibTagStore store;
  // For each output, the file is first tagged from the full source and checked to hold a cover,
  // then tagged again from the plain FLAC.
  for (const Output& output : kOutputs) {
    const QString path = dir.filePath(QStringLiteral("out.") + output.Extension);
    // An untagged file of the format, made by ffmpeg with the output's codec arguments.
    ASSERT_TRUE(test::MakeTone(path, 0.5, output.Codec));
    TTagTransfer transfer(store);
    transfer.ReadSourceTags(Shared().SourceFor(tagged));
    ASSERT_TRUE(transfer.WriteOutputTags(path));
    ASSERT_FALSE(test::ReadTagsIndependently(path)["cover"].isNull()) << output.Name;

    transfer.ReadSourceTags(plain);
    // An untagged source leaves CurrentTags equal to a default TCommonTagsData, so writing it must
    // remove what the output held.
    EXPECT_EQ(transfer.CurrentTags, TCommonTagsData{});
    ASSERT_TRUE(transfer.WriteOutputTags(path));
    const QJsonObject read = test::ReadTagsIndependently(path);
    // The note of the program that made the file is no carried value: it stays.
    QJsonObject left = read["tags"].toObject();
    left.remove("ENCODER");
    EXPECT_EQ(left, QJsonObject()) << output.Name;
    // The cover must be gone as well.
    EXPECT_TRUE(read["cover"].isNull()) << output.Name;
  }
}

}  // namespace
}  // namespace vorlind
