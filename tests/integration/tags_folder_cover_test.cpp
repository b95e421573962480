// The cover image beside a source that has none embedded: which file is taken, which are
// refused, and the picture reaching the output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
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

namespace vorlind {
namespace {

// Gives an empty array when the file cannot be opened.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when every byte was written.
bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Made once: an untagged source and the pictures.
struct Fixtures {
  // Declared first, so it exists before the path members below are built from it.
  QTemporaryDir dir;
  QString song = dir.filePath("song.flac");
  QString jpeg = dir.filePath("picture.jpg");
  QString png = dir.filePath("picture.png");
  QString otherJpeg = dir.filePath("other.jpg");
  // The pictures differ in size, so each one's bytes tell it apart from the others. Failures are
  // marked on whichever test first calls Shared.
  Fixtures() {
    EXPECT_TRUE(test::MakeTone(song, 0.5, {"-c:a", "flac"}));
    EXPECT_TRUE(test::MakeImage(jpeg, 64, 48));
    EXPECT_TRUE(test::MakeImage(png, 40, 40));
    EXPECT_TRUE(test::MakeImage(otherJpeg, 32, 32));
  }
};

// Function-local static: made on the first call and shared by all later tests, and its directory
// lasts until the program ends.
Fixtures& Shared() {
  static Fixtures fixtures;
  return fixtures;
}

// What a name in the folder is: "jpeg", "jpeg2" (another one), "png", "text" (no picture), "big" (a
// JPEG start, 16 MB and one byte), "fifo", "dir", or "link" (to a JPEG elsewhere).
bool Place(const QString& folder, const QString& entry) {
  // An entry reads "name:kind". Splitting at the first colon turns "cover.jpg:dir" into the name
  // "cover.jpg" and the kind "dir".
  const QString name = entry.section(':', 0, 0), kind = entry.section(':', 1);
  const QString path = folder + "/" + name;
  if (kind == "jpeg") return QFile::copy(Shared().jpeg, path);
  if (kind == "jpeg2") return QFile::copy(Shared().otherJpeg, path);
  if (kind == "png") return QFile::copy(Shared().png, path);
  if (kind == "text") return WriteAll(path, "not a picture");
  if (kind == "big") {
    // 16 * 1024 * 1024 + 1 = 16777217 bytes, one past 16 MB. The case using it expects no cover.
    QByteArray bytes(16 * 1024 * 1024 + 1, '\0');
    // Only the first three bytes are set, and the rest stay zero.
    bytes.replace(0, 3, "\xFF\xD8\xFF");
    return WriteAll(path, bytes);
  }
  // A FIFO readable and writable by the owner. Opening it to read would wait for a writer, which
  // the read of source tags must not do.
  if (kind == "fifo") return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
  if (kind == "dir") return QDir().mkdir(path);
  // A symbolic link to the shared JPEG, which lies outside the test folder.
  if (kind == "link") return QFile::link(Shared().jpeg, path);
  // An unknown kind fails, so a mistyped entry stops the test at its ASSERT.
  return false;
}

// One parameter: the entries placed beside the song and the one expected to be taken.
struct FolderCase {
  const char* Name;
  QStringList Entries;
  const char* Taken;  // the entry whose picture is embedded; empty for none
};

// gtest prints the parameter by this name.
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.Name; }

class FolderCover : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderCover, TakesThePreferredPictureBesideTheSource) {
  // The entries are placed before the song is copied in, so the folder holds all of them when the
  // tags are read.
  QTemporaryDir dir;
  for (const QString& entry : GetParam().Entries)
    ASSERT_TRUE(Place(dir.path(), entry)) << entry.toStdString();
  const QString song = dir.filePath("song.flac");
  ASSERT_TRUE(QFile::copy(Shared().song, song));

  TaglibTagStore store;
  TTagTransfer transfer(store);
  transfer.ReadSourceTags(song);  // a FIFO among the names must not block this
  const QString taken = QLatin1String(GetParam().Taken);
  // With no pick, the cover must equal a default TCoverArt.
  if (taken.isEmpty()) {
    EXPECT_EQ(transfer.CurrentTags.Cover, TCoverArt{});
    return;
  }
  const QString picture = dir.filePath(taken);
  // Byte-for-byte equality tells apart entries of one kind, such as the two different JPEGs.
  EXPECT_EQ(transfer.CurrentTags.Cover.Data, ReadAll(picture));
  // The expected MIME type follows the picture's first bytes, not its file extension.
  EXPECT_EQ(transfer.CurrentTags.Cover.MimeType,
            ReadAll(picture).startsWith("\x89PNG") ? "image/png" : "image/jpeg");
}

// The cases cover the order of preference (cover, then folder, then front; and jpg, then jpeg,
// then png), names in any case, and the entries passed over: a FIFO, a directory, a file that is
// no picture, one over the size limit, and other names or extensions. A link to a picture is still
// taken.
INSTANTIATE_TEST_SUITE_P(
    Names, FolderCover,
    ::testing::Values(
        FolderCase{"AnyCase", {"COVER.JPG:jpeg"}, "COVER.JPG"},
        FolderCase{"OnlyFrontPng", {"front.png:png"}, "front.png"},
        FolderCase{"FifoIgnored", {"cover.jpg:fifo"}, ""},
        FolderCase{"FifoPassedOver", {"cover.jpg:fifo", "Folder.jpeg:jpeg"}, "Folder.jpeg"},
        FolderCase{"CoverBeforeFolderBeforeFront",
                   {"front.jpg:jpeg", "folder.jpg:jpeg", "cover.png:png"},
                   "cover.png"},
        FolderCase{"JpgBeforeJpegBeforePng",
                   {"folder.png:png", "folder.jpeg:jpeg2", "folder.jpg:jpeg"},
                   "folder.jpg"},
        FolderCase{"NoPictureInside", {"cover.jpg:text", "front.jpg:jpeg"}, "front.jpg"},
        FolderCase{"FolderNamedCoverAndALink", {"cover.jpg:dir", "folder.jpg:link"}, "folder.jpg"},
        FolderCase{"LargerThan16Mb", {"cover.jpg:big"}, ""},
        FolderCase{
            "OtherNames", {"albumart.jpg:jpeg", "cover.gif:jpeg", "cover.jpg.bak:jpeg"}, ""}),
    [](const auto& test) { return std::string(test.param.Name); });

// An embedded cover wins over the folder's.
TEST(FolderCover, EmbeddedCoverComesFirst) {
  // ffmpeg joins the song's audio with the PNG, copied unchanged as an attached picture, into an
  // MP3.
  QTemporaryDir dir;
  const QString song = dir.filePath("song.mp3");
  ASSERT_EQ(
      test::RunProgram("ffmpeg", {"-v", "error", "-y", "-i", Shared().song, "-i", Shared().png,
                                  "-map", "0:a", "-map", "1", "-c:a", "libmp3lame", "-c:v", "copy",
                                  "-disposition:v", "attached_pic", song}),
      0);
  // A folder picture is placed too, yet the embedded PNG is expected.
  ASSERT_TRUE(Place(dir.path(), "cover.jpg:jpeg"));
  TaglibTagStore store;
  TTagTransfer transfer(store);
  transfer.ReadSourceTags(song);
  EXPECT_EQ(transfer.CurrentTags.Cover.Data, ReadAll(Shared().png));
}

// Through the real conversion: the folder's picture is embedded byte for byte.
TEST(FolderCover, ReachesTheOutput) {
  QTemporaryDir dir;
  const QString music = dir.filePath("Music");
  ASSERT_TRUE(QDir().mkpath(music));
  ASSERT_TRUE(QFile::copy(Shared().song, music + "/song.flac"));
  // The mixed-case name inside a subfolder must still be found beside the source.
  ASSERT_TRUE(Place(music, "Cover.Jpg:jpeg"));

  test::RealConverter rig(dir.filePath("out"));
  TJobState& job = rig.job;
  ASSERT_EQ(rig.Convert(music + "/song.flac", kFormatMp3), TConvertResult::Converted);
  const QJsonObject cover =
      test::ReadTagsIndependently(job.DestinationDir + "/song.mp3")["cover"].toObject();
  // Both sides are compared by the SHA-1 hex of the picture bytes.
  EXPECT_EQ(cover["sha1"].toString(), test::Sha1Hex(ReadAll(Shared().jpeg)));
  EXPECT_EQ(cover["mime"].toString(), "image/jpeg");
  // Type 3 is the front cover in the ID3v2 picture types.
  EXPECT_EQ(cover["type"].toInt(), 3);
}

}  // namespace
}  // namespace vorlind
