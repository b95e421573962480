// A generated library of the kinds a real one holds (MP3, 24-bit 96 kHz FLAC, Opus, Ogg Vorbis,
// M4A with and without cover, WMA, AIFF, a folder cover) through the built vorlind-cli into each
// output format. Tags and covers are read back with mutagen, a reader independent of TagLib;
// lossless sources come back from a FLAC output sample for sample.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <map>

#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/tree_listing.h"

namespace vorlind::test {
namespace {

const QString kArtist = QStringLiteral("Ärtist 坂本");
const QString kAlbum = QStringLiteral("Álbum ночь");
const QString kAlbumArtist = QStringLiteral("Various Ärtists");
const QString kComposer = QStringLiteral("Cömposer");
const QString kMusicBrainzAlbum = QStringLiteral("8f3c6a36-5c43-4b7e-9c55-0d1b3b4b0b41");
const QString kTrackGain = QStringLiteral("-6.50 dB");

QString ReaderScript() { return QStringLiteral(VORLIND_READ_TAGS); }

// Seconds of audio that ffmpeg decodes from the file (containers' own durations are estimates).
double DecodedSeconds(const QString& path) {
  QProcess process;
  process.start("ffmpeg",
                {"-v", "error", "-i", path, "-ac", "1", "-ar", "8000", "-f", "s16le", "-"});
  if (!process.waitForFinished(120000) || process.exitCode() != 0) return -1;
  return double(process.readAllStandardOutput().size()) / 16000.0;
}

int ProbeStream(const QString& path, const char* entry) {
  QString out;
  RunProgram("ffprobe",
             {"-v", "error", "-select_streams", "a:0", "-show_entries",
              QStringLiteral("stream=") + entry, "-of", "default=nw=1:nk=1", path},
             &out);
  return out.trimmed().toInt();
}

int ProbeSampleRate(const QString& path) { return ProbeStream(path, "sample_rate"); }

// The decoded samples at 32 bits, whatever the depth: equal bytes are equal audio.
QByteArray Pcm32(const QString& path) {
  QProcess process;
  process.start("ffmpeg", {"-v", "error", "-i", path, "-f", "s32le", "-"});
  if (!process.waitForFinished(120000) || process.exitCode() != 0) return {};
  return process.readAllStandardOutput();
}

// What mutagen finds in a file: tags by upper-case name, and the front cover's digest.
struct TReadBack {
  std::map<QString, QString> Tags;  // values of one key joined by " / "
  QString CoverSha1;
  QString CoverMime;
};

TReadBack ReadBack(const QString& path) {
  QProcess process;
  process.start(QStringLiteral("/usr/bin/python3"), {ReaderScript(), path});
  const TProcessRun run = FinishProcess(process);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QJsonObject root = QJsonDocument::fromJson(run.Out.toUtf8()).object();
  TReadBack result;
  const QJsonObject tags = root.value("tags").toObject();
  for (auto it = tags.begin(); it != tags.end(); ++it) {
    QStringList values;
    for (const QJsonValue& value : it.value().toArray()) values << value.toString();
    result.Tags[it.key()] = values.join(" / ");
  }
  const QJsonObject cover = root.value("cover").toObject();
  result.CoverSha1 = cover.value("sha1").toString();
  result.CoverMime = cover.value("mime").toString();
  return result;
}

int RunOk(const QString& program, const QStringList& arguments) {
  QString output;
  const int code = RunProgram(program, arguments, &output);
  EXPECT_EQ(code, 0) << program.toStdString() << ": " << output.toStdString();
  return code;
}

// An image made by ffmpeg; size and pattern make each one's bytes its own.
QString MakeImage(const QString& path, const QString& size, const QString& pattern) {
  RunOk("ffmpeg",
        {"-v", "error", "-y", "-f", "lavfi", "-i", pattern + "=s=" + size, "-frames:v", "1", path});
  return path;
}

QStringList Metadata(const QStringList& pairs) {
  QStringList arguments;
  for (const QString& pair : pairs) arguments << "-metadata" << pair;
  return arguments;
}

// One source of the library and what its outputs must carry.
struct TSource {
  QString Name;            // the file's name without extension; its outputs are Name.<format>
  QString Path;            // the source file
  bool FullTags = true;    // album artist, composer, track and disc carried
  bool ExtraTags = false;  // MusicBrainz, ReplayGain, BPM and lyrics too
  int LosslessBits = 0;    // the depth of a lossless source; 0 for a lossy one
  QString CoverSha1;       // the cover its outputs must carry; empty: none
};

class Library {
 public:
  Library() {
    const QString images = dir.filePath("images");
    QDir().mkpath(images);
    QDir().mkpath(src + "/withcover");
    const QString jpeg = MakeImage(images + "/front.jpg", "320x320", "testsrc");
    const QString png = MakeImage(images + "/front.png", "200x200", "smptebars");
    const QString opusArt = MakeImage(images + "/opus.jpg", "240x240", "rgbtestsrc");
    const QString folderArt = MakeImage(src + "/withcover/Cover.JPG", "300x300", "mandelbrot");

    const QStringList vorbisTags =
        Metadata({"artist=" + kArtist, "album=" + kAlbum, "album_artist=" + kAlbumArtist,
                  "composer=" + kComposer, "track=3", "TRACKTOTAL=12", "disc=1", "DISCTOTAL=2"});
    const QStringList id3Tags =
        Metadata({"artist=" + kArtist, "album=" + kAlbum, "album_artist=" + kAlbumArtist,
                  "composer=" + kComposer, "track=3/12", "disc=1/2"});

    Add("mp3/one", ".mp3", {"-c:a", "libmp3lame", "-id3v2_version", "3"}, id3Tags, jpeg);
    Add("flac/two", ".flac", {"-c:a", "flac", "-sample_fmt", "s32", "-ar", "96000"},
        vorbisTags +
            Metadata({"MUSICBRAINZ_ALBUMID=" + kMusicBrainzAlbum,
                      "REPLAYGAIN_TRACK_GAIN=" + kTrackGain, "BPM=120", "LYRICS=la la ла"}),
        png);
    sources.back().ExtraTags = true;
    sources.back().LosslessBits = 24;
    Add("opus/three", ".opus", {"-c:a", "libopus", "-b:a", "64k"}, vorbisTags);
    // ffmpeg's Ogg muxer writes no pictures: mutagen adds the Vorbis comment picture block.
    RunOk("/usr/bin/python3", {"-c", kAddOggPicture, sources.back().Path, opusArt});
    sources.back().CoverSha1 = ReadBack(sources.back().Path).CoverSha1;
    Add("withcover/four", ".ogg", {"-c:a", "libvorbis"}, vorbisTags);
    sources.back().CoverSha1 = Sha1Of(folderArt);
    // Its own cover comes before the folder's.
    Add("withcover/five", ".m4a", {"-c:a", "aac"}, id3Tags, jpeg);
    Add("m4a/six", ".m4a", {"-c:a", "aac"}, id3Tags);
    Add("wma/seven", ".wma", {"-c:a", "wmav2"}, Metadata({"artist=" + kArtist, "album=" + kAlbum}));
    sources.back().FullTags = false;
    Add("aiff/eight", ".aiff", {"-c:a", "pcm_s16be", "-write_id3v2", "1"}, id3Tags);
    sources.back().LosslessBits = 16;
  }

  QTemporaryDir dir;
  QString src = dir.filePath("Music");
  std::vector<TSource> sources;

 private:
  static constexpr const char* kAddOggPicture = R"(
import base64, sys
from mutagen import File
from mutagen.flac import Picture
audio = File(sys.argv[1])
picture = Picture()
picture.type = 3
picture.mime = "image/jpeg"
picture.data = open(sys.argv[2], "rb").read()
audio["METADATA_BLOCK_PICTURE"] = [base64.b64encode(picture.write()).decode("ascii")]
audio.save()
)";

  static QString Sha1Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
  }

  void Add(const QString& relative, const QString& extension, const QStringList& codec,
           const QStringList& tags, const QString& cover = {}) {
    TSource source;
    source.Name = QFileInfo(relative).fileName();
    source.Path = src + "/" + relative + extension;
    QDir().mkpath(QFileInfo(source.Path).path());
    QStringList arguments = {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=3"};
    if (!cover.isEmpty())
      arguments << "-i" << cover << "-map"
                << "0"
                << "-map"
                << "1";
    arguments << codec << "-metadata"
              << "title=" + source.Name << tags;
    if (!cover.isEmpty())
      arguments << "-c:v"
                << "copy"
                << "-disposition:v"
                << "attached_pic";
    arguments << source.Path;
    RunOk("ffmpeg", arguments);
    if (!cover.isEmpty()) source.CoverSha1 = Sha1Of(cover);
    sources.push_back(source);
  }
};

struct OutputCase {
  const char* Format;
  int MaxRate;            // the highest rate the output may have; 0: the source's own
  bool Xiph = false;      // Vorbis comments: the totals in comments of their own
  bool Lossless = false;  // a lossless source comes back sample for sample, at its depth
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.Format; }

class LibraryToEveryFormat : public ::testing::TestWithParam<OutputCase> {};

TEST_P(LibraryToEveryFormat, EveryFileConvertsWithItsLengthCoverAndTags) {
  const OutputCase& c = GetParam();
  Library library;
  const QString out = library.dir.filePath("out");
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", library.dir.filePath("config"));
  process.setProcessEnvironment(env);
  process.start(ProgramFolder() + "vorlind-cli",
                {library.src, "-o", out, "-c", c.Format, "-a", "-q"});
  const TProcessRun run = FinishProcess(process);
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();

  QStringList expected;
  for (const TSource& source : library.sources) expected << source.Name + "." + c.Format;
  expected.sort();
  EXPECT_EQ(FilesUnder(out), expected) << "every file of the library, found by default";

  for (const TSource& source : library.sources) {
    const QString output = out + "/" + source.Name + "." + c.Format;
    SCOPED_TRACE(output.toStdString());
    EXPECT_NEAR(DecodedSeconds(output), DecodedSeconds(source.Path), 0.05);
    if (c.MaxRate > 0) {
      EXPECT_LE(ProbeSampleRate(output), c.MaxRate);
    } else {
      EXPECT_EQ(ProbeSampleRate(output), ProbeSampleRate(source.Path));
    }
    if (c.Lossless && source.LosslessBits > 0) {
      EXPECT_EQ(ProbeStream(output, "bits_per_raw_sample"), source.LosslessBits);
      const QByteArray samples = Pcm32(source.Path);
      EXPECT_FALSE(samples.isEmpty());
      EXPECT_TRUE(Pcm32(output) == samples) << "the decoded samples differ";
    }

    const TReadBack tags = ReadBack(output);
    EXPECT_EQ(tags.CoverSha1, source.CoverSha1) << "cover";
    const auto tag = [&tags](const char* key) {
      const auto it = tags.Tags.find(QString::fromLatin1(key));
      return it == tags.Tags.end() ? QString() : it->second;
    };
    EXPECT_EQ(tag("TITLE"), source.Name);
    EXPECT_EQ(tag("ARTIST"), kArtist);
    EXPECT_EQ(tag("ALBUM"), kAlbum);
    if (source.FullTags) {
      EXPECT_EQ(tag("ALBUMARTIST"), kAlbumArtist);
      EXPECT_EQ(tag("COMPOSER"), kComposer);
      if (c.Xiph) {
        EXPECT_EQ(tag("TRACKNUMBER"), "3");
        EXPECT_EQ(tag("TRACKTOTAL"), "12");
        EXPECT_EQ(tag("DISCNUMBER"), "1");
        EXPECT_EQ(tag("DISCTOTAL"), "2");
      } else {
        EXPECT_EQ(tag("TRACKNUMBER"), "3/12");
        EXPECT_EQ(tag("DISCNUMBER"), "1/2");
      }
    }
    if (source.ExtraTags) {
      EXPECT_EQ(tag("MUSICBRAINZ_ALBUMID"), kMusicBrainzAlbum);
      EXPECT_EQ(tag("REPLAYGAIN_TRACK_GAIN"), kTrackGain);
      EXPECT_EQ(tag("BPM"), "120");
      EXPECT_EQ(tag("LYRICS"), QStringLiteral("la la ла"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, LibraryToEveryFormat,
                         ::testing::Values(OutputCase{"aac", 48000}, OutputCase{"m4a", 48000},
                                           OutputCase{"mp3", 48000}, OutputCase{"wav", 0},
                                           OutputCase{"opus", 48000, true},
                                           OutputCase{"flac", 0, true, true},
                                           OutputCase{"ogg", 0, true}),
                         [](const auto& param) { return std::string(param.param.Format); });

}  // namespace
}  // namespace vorlind::test
