// Tags read from sources of every kind the decoder opens.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <taglib/asffile.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

#include "backends/taglib/taglib_tag_store.h"
#include "core/engine/tag_transfer.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/real_converter.h"
#include "support/tags_print.h"

namespace vorlind {

namespace {

// These are passed to ffmpeg as -metadata pairs. Expected() holds the same seven values in
// TCommonTagsData form, including a year that is not four digits.
const QStringList kFfmpegTags = {"title=Ночная песня",  "artist=坂本龍一", "album=Ελληνικό άλμπουμ",
                                 "genre=Электроника",   "date=2024年",     "track=3/12",
                                 "comment=Заметка 注释"};

TCommonTagsData Expected() {
  TCommonTagsData tags;
  tags.Album = QStringLiteral("Ελληνικό άλμπουμ");
  tags.Artist = QStringLiteral("坂本龍一");
  tags.Comment = QStringLiteral("Заметка 注释");
  tags.Genre = QStringLiteral("Электроника");
  tags.Title = QStringLiteral("Ночная песня");
  tags.Year = QStringLiteral("2024年");
  tags.Track = QStringLiteral("3/12");
  return tags;
}

struct SourceCase {
  const char* Name;
  const char* Extension;
  QStringList CodecArgs;
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.Name; }

// Has no members of its own. It exists only to run the test over each SourceCase.
class SourceTags : public ::testing::TestWithParam<SourceCase> {};

// ffmpeg writes the tags in each container's own way: ID3v2 for MP3 and ADTS, MP4 atoms,
// Vorbis comments, FLAC comments, RIFF INFO alone for WAV, and Matroska tags, which TagLib does
// not know, so they come through FFmpeg.
TEST_P(SourceTags, ReadsTheSevenValues) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("source.") + GetParam().Extension);
  ASSERT_TRUE(test::MakeTone(path, 1.0, GetParam().CodecArgs, 44100, 2, kFfmpegTags));
  TaglibTagStore store;
  TTagTransfer transfer(store);
  // A stale title is set before reading, so equality with Expected() shows that ReadSourceTags
  // replaces every field rather than merging into what was there.
  transfer.CurrentTags.Title = "left over from the previous file";
  transfer.ReadSourceTags(path);
  EXPECT_EQ(transfer.CurrentTags, Expected());
}

INSTANTIATE_TEST_SUITE_P(
    DecodableFormats, SourceTags,
    ::testing::Values(SourceCase{"Mp3", "mp3", {"-c:a", "libmp3lame"}},
                      SourceCase{"M4a", "m4a", {"-c:a", "aac"}},
                      SourceCase{"Adts", "aac", {"-c:a", "aac", "-f", "adts", "-write_id3v2", "1"}},
                      SourceCase{"Ogg", "ogg", {"-c:a", "libvorbis"}},
                      SourceCase{"Flac", "flac", {"-c:a", "flac"}},
                      SourceCase{"WavWithRiffInfoOnly", "wav", {"-c:a", "pcm_s16le"}},
                      SourceCase{"Matroska", "mka", {"-c:a", "flac"}}),
    [](const auto& test) { return std::string(test.param.Name); });

class SourceFullSet : public ::testing::TestWithParam<SourceCase> {};

// Values of the full set as ffmpeg names them, and a picture in each format's own place: an ASF
// WM/Picture (written with TagLib: ffmpeg writes a video stream instead), AIFF's ID3v2 chunk,
// and a Matroska attachment, which reaches us through FFmpeg like Matroska's tags.
TEST_P(SourceFullSet, ReadsTheExtraValuesAndThePicture) {
  QTemporaryDir dir;
  const QString picture = dir.filePath("picture.jpg");
  ASSERT_TRUE(test::MakeImage(picture, 64, 48));
  const QString extension = GetParam().Extension;
  const QString path = dir.filePath("source." + extension);
  // The ffmpeg command is built by hand because two formats need extra inputs. AIFF maps the image
  // as a second input and copies it in as an attached-picture stream, while Matroska carries it as
  // an attachment whose MIME type is set on the attachment stream. The codec arguments, tags and
  // finally the path follow in that order.
  QStringList args = {"-v", "error", "-f", "lavfi", "-i", "sine=duration=0.5"};
  if (extension == "aiff") {
    args << "-i" << picture << "-map"
         << "0:a"
         << "-map"
         << "1"
         << "-c:v"
         << "copy"
         << "-disposition:v"
         << "attached_pic";
  } else if (extension == "mka") {
    args << "-attach" << picture << "-metadata:s:t"
         << "mimetype=image/jpeg";
  }
  args << GetParam().CodecArgs;
  for (const char* tag :
       {"title=Ночная песня", "album_artist=Сергей Прокофьев", "composer=坂本龍一", "disc=1/2"})
    args << "-metadata" << tag;
  ASSERT_EQ(test::RunProgram("ffmpeg", args << path), 0);
  QFile pictureFile(picture);
  ASSERT_TRUE(pictureFile.open(QIODevice::ReadOnly));
  // These file bytes are what Cover.Data must equal, byte for byte.
  const QByteArray pictureBytes = pictureFile.readAll();
  // For WMA, TagLib adds a front-cover WM/Picture to the file ffmpeg made, and the file is saved
  // before the read under test.
  if (extension == "wma") {
    TagLib::ASF::File file(QFile::encodeName(path).constData());
    TagLib::ASF::Picture asfPicture;
    asfPicture.setType(TagLib::ASF::Picture::FrontCover);
    asfPicture.setMimeType("image/jpeg");
    asfPicture.setPicture(TagLib::ByteVector(pictureBytes.constData(),
                                             static_cast<unsigned int>(pictureBytes.size())));
    file.tag()->addAttribute("WM/Picture", TagLib::ASF::Attribute(asfPicture));
    ASSERT_TRUE(file.save());
  }

  TaglibTagStore store;
  TTagTransfer transfer(store);
  transfer.ReadSourceTags(path);
  const TCommonTagsData& tags = transfer.CurrentTags;
  EXPECT_EQ(tags.Title, "Ночная песня");
  // Values outside the seven common fields arrive in Extra under upper-case keys, each holding a
  // list: album_artist becomes ALBUMARTIST, and disc becomes DISCNUMBER.
  EXPECT_EQ(tags.Extra.value("ALBUMARTIST"), QStringList{"Сергей Прокофьев"});
  EXPECT_EQ(tags.Extra.value("COMPOSER"), QStringList{"坂本龍一"});
  EXPECT_EQ(tags.Extra.value("DISCNUMBER"), QStringList{"1/2"});
  EXPECT_EQ(tags.Cover.Data, pictureBytes);
  EXPECT_EQ(tags.Cover.MimeType, "image/jpeg");
}

INSTANTIATE_TEST_SUITE_P(
    OtherFormats, SourceFullSet,
    ::testing::Values(SourceCase{"Wma", "wma", {"-c:a", "wmav2"}},
                      SourceCase{"Aiff", "aiff", {"-c:a", "pcm_s16be", "-write_id3v2", "1"}},
                      SourceCase{"Matroska", "mka", {"-c:a", "flac"}}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(SourceTags, UnreadableOrMissingFilesGiveEmptyValues) {
  QTemporaryDir dir;
  // The inputs cover 5000 bytes of 'x' named .mp3, a zero-length .wav, missing files with a known
  // and an unknown extension, and finally a folder.
  QFile garbage(dir.filePath("not-audio.mp3"));
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write(QByteArray(5000, 'x'));
  garbage.close();
  QFile empty(dir.filePath("empty.wav"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();

  TaglibTagStore store;
  TTagTransfer transfer(store);
  // A single transfer is reused throughout, and a stale title is set before each read, so each
  // read must reset values it cannot fill.
  for (const QString name : {"not-audio.mp3", "empty.wav", "missing.ogg", "missing.xyz"}) {
    transfer.CurrentTags.Title = "stale";
    transfer.ReadSourceTags(dir.filePath(name));
    EXPECT_EQ(transfer.CurrentTags, TCommonTagsData{}) << name.toStdString();
  }
  transfer.ReadSourceTags(dir.path());  // a folder
  EXPECT_EQ(transfer.CurrentTags, TCommonTagsData{});
}

TEST(SourceTags, UntaggedSourcesGiveEmptyValues) {
  QTemporaryDir dir;
  TaglibTagStore store;
  for (const QString name : {"plain.mp3", "plain.wav", "plain.m4a", "plain.mka"}) {
    const QString path = dir.filePath(name);
    // Only MP3 and M4A get a codec. WAV and Matroska use ffmpeg's default for their extension.
    ASSERT_TRUE(test::MakeTone(path, 0.5,
                               name.endsWith("mp3")   ? QStringList{"-c:a", "libmp3lame"}
                               : name.endsWith("m4a") ? QStringList{"-c:a", "aac"}
                                                      : QStringList{},
                               44100, 2, {}));
    // The store is read directly, without a transfer, so the empty values come from the store
    // itself. The Comment is printed on failure.
    TCommonTagsData tags = store.Read(path);
    EXPECT_EQ(tags, TCommonTagsData{}) << name.toStdString() << " " << tags.Comment.toStdString();
  }
}

}  // namespace

// What TagLib cannot read comes from the decoder that has the file open: a conversion opens its
// source once per library (the decoder, and TagLib where it knows the container), not a third
// time for FFmpeg's tags. inotify counts the opens of the source during one conversion; the reads
// between them keep two opens from merging into one event.
TEST(SourceTags, AConversionOpensItsSourceOncePerLibrary) {
  struct Case {
    const char* Extension;
    QStringList CodecArgs;
    int Opens;
  };
  // Matroska expects a single open, by the decoder alone. Ogg expects two, because TagLib also
  // opens the file.
  const Case cases[] = {{"mka", {"-c:a", "flac"}, 1}, {"ogg", {"-c:a", "libvorbis"}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Extension);
    QTemporaryDir dir;
    // The source sits under in/, and the converter writes into out/ in the same temporary
    // directory.
    const QString path = dir.filePath(QStringLiteral("in/source.") + c.Extension);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("in")));
    QStringList args = {"-v", "error", "-f", "lavfi", "-i", "sine=duration=0.5"};
    args << c.CodecArgs;
    for (const QString& tag : kFfmpegTags) args << "-metadata" << tag;
    ASSERT_EQ(test::RunProgram("ffmpeg", args << path), 0);

    // The queue is non-blocking, so once it is drained the read loop gets -1 and ends instead of
    // waiting.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Reads and closes are watched as well as opens. This keeps two opens from being consecutive
    // identical events, which inotify would merge into one, although only IN_OPEN is counted.
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(path).constData(),
                                IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE),
              0);
    test::RealConverter real(dir.filePath("out"));
    ASSERT_EQ(real.Convert(path, kFormatWav), TConvertResult::Converted);
    int opens = 0;
    // The buffer is aligned to inotify_event so the cast below reads aligned records.
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
      for (char* at = events; at < events + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->mask & IN_OPEN) ++opens;
        // Each record is a header followed by len bytes of name. A watch on the file itself gives
        // no name, so len is 0.
        at += sizeof(inotify_event) + event->len;
      }
    }
    close(watch);
    EXPECT_EQ(opens, c.Opens);
    // The tags read during the conversion end up in the converter's transfer, so the single
    // decoder open still yields the values.
    EXPECT_EQ(real.tags.CurrentTags.Title, Expected().Title);
    EXPECT_EQ(real.tags.CurrentTags.Artist, Expected().Artist);
  }
}

}  // namespace vorlind
