// Tags written into every output format and read back, through TagLib and through ffprobe.
#include <gtest/gtest.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <ostream>

#include "backends/taglib/taglib_tag_store.h"
#include "core/engine/tag_transfer.h"
#include "support/fixtures.h"
#include "support/tags_print.h"

namespace vorlind {

namespace {

// Appends the piece until the text is at least the given length, then cuts it to exactly that
// length, so the result may end in the middle of a piece: "ab" with length 5 becomes "ababab" and
// then "ababa". The piece must not be empty, because an empty piece never makes the text longer.
QString Repeated(const QString& piece, int length) {
  QString text;
  while (text.size() < length) text += piece;
  return text.left(length);
}

// Every value outside Latin-1, a title of 300 characters and a comment of a few thousand.
TCommonTagsData Rich(const QString& track) {
  TCommonTagsData tags;
  tags.Album = QStringLiteral("Ελληνικό άλμπουμ — 第二集");
  tags.Artist = QStringLiteral("Сергей Прокофьев & 坂本龍一");
  tags.Comment = Repeated(QStringLiteral("Заметка 注释 ملاحظة; "), 4000);
  tags.Genre = QStringLiteral("Электроника");
  tags.Title = Repeated(QStringLiteral("Ночная песня 夜の歌 "), 300);
  tags.Year = QStringLiteral("二〇二四年");
  // The track is a parameter because its expected form depends on the format: the MP4 case uses
  // "3/12", and the others use "№ 3/12".
  tags.Track = track;
  return tags;
}

// Describes one output format. Name labels the test and the printed case, and CodecArgs is the
// ffmpeg codec or container arguments used to make the output.
struct OutputCase {
  const char* Name;
  const char* Extension;
  QStringList CodecArgs;
  QString Track;  // MP4 keeps a track number pair only
  bool Probe;     // also checked with ffprobe
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.Name; }

class TagRoundTrip : public ::testing::TestWithParam<OutputCase> {
 protected:
  // Encodes a one-second 44.1 kHz stereo tone to out.<extension> in this test's own directory,
  // with optional ffmpeg "key=value" tags. It uses EXPECT rather than ASSERT, so the path is still
  // returned when encoding fails and the test goes on to report later mismatches.
  QString MakeOutput(const QStringList& tags = {}) {
    const QString path = dir.filePath(QStringLiteral("out.") + GetParam().Extension);
    EXPECT_TRUE(test::MakeTone(path, 1.0, GetParam().CodecArgs, 44100, 2, tags));
    return path;
  }
  // A fresh directory for each test, removed along with the fixture, so every test's
  // out.<extension> starts from nothing.
  QTemporaryDir dir;
  TaglibTagStore store;
};

// Runs ffprobe with JSON output and returns the container-level tags. Missing "format" or "tags"
// keys give an empty object, so the contains checks then see no keys.
QJsonObject ProbeTags(const QString& path) {
  QString out;
  EXPECT_EQ(
      test::RunProgram("ffprobe",
                       {"-v", "error", "-show_entries", "format_tags", "-of", "json", path}, &out),
      0);
  return QJsonDocument::fromJson(out.toUtf8())["format"]["tags"].toObject();
}

TEST_P(TagRoundTrip, CarriesSevenUnicodeValuesWhole) {
  const QString path = MakeOutput();
  TTagTransfer transfer(store);
  transfer.CurrentTags = Rich(GetParam().Track);
  ASSERT_TRUE(transfer.WriteOutputTags(path));

  // The values are cleared before reading back, so anything equal to Rich afterwards must have
  // come from the file.
  transfer.CurrentTags = {};
  transfer.ReadSourceTags(path);
  EXPECT_EQ(transfer.CurrentTags, Rich(GetParam().Track));
  EXPECT_EQ(transfer.CurrentTags.Title.size(), 300);
  // The tone lasts 1.0 s, so a duration above 0.9 shows that writing tags left the audio
  // decodable.
  EXPECT_GT(test::ProbeDuration(path), 0.9) << "the tagged file no longer decodes";

  // Only formats with Probe set are read back through ffprobe. The WAV case skips this.
  if (GetParam().Probe) {
    const QJsonObject tags = ProbeTags(path);
    const TCommonTagsData expected = Rich(GetParam().Track);
    EXPECT_EQ(tags["title"].toString(), expected.Title);
    EXPECT_EQ(tags["artist"].toString(), expected.Artist);
    EXPECT_EQ(tags["album"].toString(), expected.Album);
    EXPECT_EQ(tags["genre"].toString(), expected.Genre);
    // FFmpeg names an ID3v2.3 year "date" only when it is four digits.
    EXPECT_EQ(tags.contains("date") ? tags["date"].toString() : tags["TYER"].toString(),
              expected.Year);
    EXPECT_EQ(tags["track"].toString(), expected.Track);
    EXPECT_EQ(tags["comment"].toString(), expected.Comment);
  }
}

// The output starts with old values written by ffmpeg. Copying from an untagged source must remove
// every one of them rather than leave them in place.
TEST_P(TagRoundTrip, UntaggedSourceEmptiesEveryValueOfTheOutput) {
  const QString source = dir.filePath("untagged.mp3");
  ASSERT_TRUE(test::MakeTone(source, 1.0, {"-c:a", "libmp3lame"}));
  const QString output =
      MakeOutput({"title=Old title", "artist=Old artist", "album=Old album", "genre=Old genre",
                  "date=1999", "track=9", "comment=Old comment"});
  TTagTransfer transfer(store);
  transfer.ReadSourceTags(source);
  EXPECT_EQ(transfer.CurrentTags, TCommonTagsData{});
  // The result is not checked here. The Read below and the ffprobe keys are the check.
  transfer.WriteOutputTags(output);

  EXPECT_EQ(store.Read(output), TCommonTagsData{});
  if (GetParam().Probe) {
    const QJsonObject tags = ProbeTags(output);
    // Both "date" and "TYER" are listed because ffprobe may report the year under either key.
    for (const char* key :
         {"title", "artist", "album", "genre", "date", "TYER", "track", "comment"})
      EXPECT_FALSE(tags.contains(key)) << key;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryOutputFormat, TagRoundTrip,
    ::testing::Values(
        OutputCase{"Mp3", "mp3", {"-c:a", "libmp3lame"}, QStringLiteral("№ 3/12"), true},
        OutputCase{"M4a", "m4a", {"-c:a", "aac"}, QStringLiteral("3/12"), true},
        OutputCase{"Adts", "aac", {"-c:a", "aac", "-f", "adts"}, QStringLiteral("№ 3/12"), true},
        OutputCase{"Wav", "wav", {"-c:a", "pcm_s16le"}, QStringLiteral("№ 3/12"), false}),
    [](const auto& test) { return std::string(test.param.Name); });

// The tone starts with an ID3v1 tag and a "Before" title. After Write, only an ID3v2.3 tag may
// remain, with a single TIT2 frame, so the old title cannot survive as a second frame.
TEST(TagOutputs, Mp3GetsOneId3v23TagAndNothingElse) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.mp3");
  ASSERT_TRUE(test::MakeTone(path, 1.0, {"-c:a", "libmp3lame", "-write_id3v1", "1"}, 44100, 2,
                             {"title=Before"}));
  TaglibTagStore store;
  ASSERT_TRUE(store.Write(path, Rich("7")));

  TagLib::MPEG::File file(QFile::encodeName(path).constData());
  ASSERT_TRUE(file.hasID3v2Tag());
  EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), 3u);
  EXPECT_FALSE(file.hasID3v1Tag());
  EXPECT_FALSE(file.hasAPETag());
  EXPECT_EQ(file.ID3v2Tag()->frameList("TIT2").size(), 1u);
}

TEST(TagOutputs, WavGetsBothAnId3v2ChunkAndRiffInfo) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.wav");
  // An INFO chunk that was there before must not survive beside the new values.
  ASSERT_TRUE(test::MakeTone(path, 1.0, {}, 44100, 2, {"title=Stale", "comment=Stale"}));
  TaglibTagStore store;
  const TCommonTagsData tags = Rich("№ 3/12");
  ASSERT_TRUE(store.Write(path, tags));

  TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData());
  ASSERT_TRUE(file.hasID3v2Tag());
  ASSERT_TRUE(file.hasInfoTag());
  // fieldText(...).to8Bit(true) yields UTF-8, which fromStdString decodes, so non-Latin values
  // compare whole.
  const TagLib::RIFF::Info::Tag& info = *file.InfoTag();
  const auto field = [&info](const char* id) {
    return QString::fromStdString(info.fieldText(id).to8Bit(true));
  };
  EXPECT_EQ(field("INAM"), tags.Title);
  EXPECT_EQ(field("IART"), tags.Artist);
  EXPECT_EQ(field("IPRD"), tags.Album);
  EXPECT_EQ(field("IGNR"), tags.Genre);
  EXPECT_EQ(field("ICRD"), tags.Year);
  EXPECT_EQ(field("IPRT"), tags.Track);
  EXPECT_EQ(field("ICMT"), tags.Comment);

  // Another reader sees the INFO values, not the stale ones.
  QString out;
  // The title comes back as a bare value with no key or section, so trimming the output leaves
  // only the title.
  ASSERT_EQ(test::RunProgram("ffprobe",
                             {"-v", "error", "-show_entries", "format_tags=title", "-of",
                              "default=nw=1:nk=1", path},
                             &out),
            0);
  EXPECT_EQ(out.trimmed(), tags.Title);
}

TEST(TagOutputs, Mp4TrackTakesTheLeadingNumbers) {
  QTemporaryDir dir;
  TaglibTagStore store;
  const QString path = dir.filePath("out.m4a");
  ASSERT_TRUE(test::MakeTone(path, 1.0, {"-c:a", "aac"}));
  struct Case {
    QString Written;
    QString Read;
  };
  // Every case rewrites the same file, so each Write must replace the previous track. For example,
  // "side A" written after " 4 / 9" must read back empty rather than "4/9". Zero padding and
  // spaces are dropped: "07/10" reads back as "7/10".
  for (const Case& c : {Case{"7", "7"}, Case{"07/10", "7/10"}, Case{" 4 / 9", "4/9"},
                        Case{"side A", ""}, Case{"", ""}}) {
    TCommonTagsData tags;
    tags.Track = c.Written;
    ASSERT_TRUE(store.Write(path, tags));
    EXPECT_EQ(store.Read(path).Track, c.Read) << c.Written.toStdString();
  }
}

TEST(TagOutputs, MissingOutputIsLeftAlone) {
  QTemporaryDir dir;
  TaglibTagStore store;
  const QString path = dir.filePath("never-encoded.mp3");
  TTagTransfer transfer(store);
  transfer.CurrentTags = Rich("1");
  // A missing output makes the write fail, and the path is not created by the attempt.
  EXPECT_FALSE(transfer.WriteOutputTags(path));
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace vorlind
