// The fill options on generated libraries of real files: the scanner, TagLib's tags, the copier,
// and for the tight conversion FFmpeg and LAME. The planner's logic is covered in unit/.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <random>

#include "backends/ffmpeg/ffmpeg_audio_library.h"
#include "backends/system/desktop_session.h"
#include "backends/system/process_priority.h"
#include "backends/system/running_program.h"
#include "backends/taglib/taglib_tag_store.h"
#include "core/batch/copier.h"
#include "core/batch/fill_plan.h"
#include "core/batch/run_session.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/tree_listing.h"

namespace vorlind {
namespace {

using test::ReadFile;
using test::WorkFilesUnder;

// Says where a generated library keeps artist, album and track: in the folder path (Folders) or
// only in TagLib tags with folder names that say nothing (Tags).
enum class Names { Folders, Tags };

// The function-local static makes one folder that lives for the whole test program, so the base
// MP3 is generated at most once and shared by every test.
QTemporaryDir& Fixtures() {
  static QTemporaryDir dir;
  return dir;
}

// A short MP3 made once; every library file is a copy, tagged and padded to its size.
QString BaseMp3() {
  // The file's existence marks a finished earlier call, so ffmpeg only runs on the first call.
  const QString path = Fixtures().filePath("base.mp3");
  if (!QFile::exists(path)) {
    EXPECT_TRUE(test::MakeTone(path, 0.2, {"-c:a", "libmp3lame"}));
  }
  return path;
}

// The truth each test checks copies against, keyed by the source path that the copy step receives;
// it is filled whatever the Names mode, so it holds even when the files carry only tags.
struct Library {
  QMap<QString, QString> artistOf;  // source path -> artist, album, track
  QMap<QString, QString> albumOf;
  QMap<QString, int> trackOf;
  QSet<QString> artists;
};

// artists × albums × tracks files under root, sizes drawn at random. With Names::Tags the
// folders say nothing (every album flat under one folder, numbered); otherwise
// root/Artist/Album/ and no tags.
Library MakeLibrary(const QString& root, Names names, int artists, int albums, int tracks,
                    quint64 seed, qint64 minSize = 20000, qint64 maxSize = 600000,
                    const QString& artistName = QStringLiteral("Artist")) {
  Library lib;
  TaglibTagStore store;
  // A fixed seed gives the same sizes on every run, so budgets and counts stay reproducible.
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<qint64> size(minSize, maxSize);
  // Counts albums across all artists, so with Names::Tags each album gets its own all/d<n> folder
  // (d0, d1, …) and no two albums share one.
  int folder = 0;
  for (int a = 0; a < artists; ++a) {
    for (int b = 0; b < albums; ++b, ++folder) {
      const QString artist = QStringLiteral("%1 %2").arg(artistName).arg(a);
      const QString album = QStringLiteral("Album %1-%2").arg(a).arg(b);
      const QString dir = names == Names::Folders
                              ? QStringLiteral("%1/%2/%3").arg(root, artist, album)
                              : QStringLiteral("%1/all/d%2").arg(root).arg(folder);
      QDir().mkpath(dir);
      // Tracks run from 1. With tags the names are 'y', 'x', 'w'… for t = 1, 2, 3…, so sorting by
      // name reverses track order. With folders they are zero-padded "01", "02", which sort in
      // track order.
      for (int t = 1; t <= tracks; ++t) {
        // With tags, names against track order: the order must come from the numbers.
        const QString path =
            names == Names::Tags
                ? dir + QStringLiteral("/%1 song.mp3").arg(QChar(char16_t('z' - t)))
                : dir + QStringLiteral("/%1 song.mp3").arg(t, 2, 10, QChar('0'));
        EXPECT_TRUE(QFile::copy(BaseMp3(), path));
        if (names == Names::Tags) {
          TCommonTagsData tags;
          tags.Artist = artist;
          tags.Album = album;
          tags.Track = QString::number(t);
          // Tags are written before the resize, so the padding comes after the tagged MP3 data.
          EXPECT_TRUE(store.Write(path, tags));
        }
        QFile file(path);
        // Only grows a file: a drawn size below the copy's size leaves it as is. A number is drawn
        // for every file either way, so the seed fixes the whole sequence.
        EXPECT_TRUE(file.resize(std::max(file.size(), size(random))));
        lib.artistOf[path] = artist;
        lib.albumOf[path] = album;
        lib.trackOf[path] = t;
      }
      lib.artists.insert(artist);
    }
  }
  return lib;
}

// Walks subfolders and counts hidden files too, so anything extra the run leaves in the
// destination counts against the budget.
qint64 SizeUnder(const QString& folder) {
  qint64 total = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) total += QFileInfo(it.next()).size();
  return total;
}

// One real run session; the copy step records the list it is given, in order.
struct Rig {
  QTemporaryDir dir;
  QString src = dir.filePath("src");
  QString out = dir.filePath("out");
  FfmpegAudioLibrary audio;
  TaglibTagStore store;
  ProcessPriority processes;
  DesktopSession system;
  test::RecordingView view;
  // One entry per call of the copy step, and folders holds that call's destination at the same
  // index.
  QList<QStringList> copies;
  QStringList folders;
  // Declared after the backends, view and record lists, so all of them exist before the session
  // that holds references to them and its callback is built. The callback records each call and
  // then copies for real.
  TRunSession batch{{audio, store, processes, system},
                    view,
                    [this](const QStringList& files, const QString& destination) {
                      copies << files;
                      folders << destination;
                      return Copier(system).Copy(files, destination);
                    },
                    test::ProgramFolder(),
                    RunningProgramFileName()};
  TBatchInputs inputs;

  Rig() {
    inputs.DestinationText = out;
    inputs.SourceEntries = {src};
    inputs.Options.FilePatterns = {"*.mp3"};
    // A fixed seed makes the fill's random picks repeatable; the history test depends on getting
    // the same picks from one run to the next.
    batch.SetSeed(21);
  }
  // A finished run must leave no work files anywhere in the rig's folder.
  ~Rig() { EXPECT_EQ(WorkFilesUnder(dir.path()), QStringList()); }

  void Run() {
    // Cleared before each run, so Copied() and the per-folder checks see only this run's calls.
    copies.clear();
    folders.clear();
    ASSERT_TRUE(batch.Start(inputs));
    batch.Wait();
  }
  QStringList Copied() const {
    QStringList all;
    for (const QStringList& list : copies) all << list;
    return all;
  }
};

const char* NameOf(Names names) { return names == Names::Tags ? "in tags" : "in folder names"; }

// ReadValues must match a full Read with only the cover removed. Track stays the raw text "3/12"
// instead of being reduced to a number.
TEST(FillOnRealFiles, TheFillsTagReadGivesTheValuesWithoutTheCover) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.mp3");
  ASSERT_TRUE(QFile::copy(BaseMp3(), path));
  ASSERT_TRUE(test::MakeImage(dir.filePath("cover.jpg"), 8, 8));
  TaglibTagStore store;
  TCommonTagsData tags;
  tags.Artist = "Someone";
  tags.Album = "Something";
  tags.Track = "3/12";
  tags.Cover = {ReadFile(dir.filePath("cover.jpg")), "image/jpeg"};
  ASSERT_TRUE(store.Write(path, tags));
  TCommonTagsData whole = store.Read(path);
  EXPECT_FALSE(whole.Cover.IsEmpty());
  whole.Cover = {};
  EXPECT_EQ(store.ReadValues(path), whole);
  EXPECT_EQ(store.ReadValues(path).Track, "3/12");
}

// 5 × 3 × 8 = 120 files of 20000 to 600000 bytes are far more than the 5 MiB budget (5242880
// bytes). The total must land between 5190451 (99 %) and 5242880 bytes.
TEST(FillOnRealFiles, TightCopyEndsWithinOnePercentOfTheBudgetAndNeverAbove) {
  for (const Names names : {Names::Folders, Names::Tags}) {
    for (const bool spread : {false, true}) {
      SCOPED_TRACE(NameOf(names));
      Rig rig;
      MakeLibrary(rig.src, names, 5, 3, 8, 31);
      rig.inputs.Options.SizeText = "5";
      rig.inputs.Options.FillTight = true;
      rig.inputs.Options.Spread = spread;
      rig.Run();
      const qint64 budget = 5 * 1048576;
      const qint64 total = SizeUnder(rig.out);
      EXPECT_LE(total, budget);
      EXPECT_GE(total, budget * 99 / 100);
      EXPECT_EQ(rig.batch.LastSummary().CopiedBytes, total);
    }
  }
}

// Six artists with one 4-track album each plus "Big 0" with five 6-track albums (placed under
// src/b, so it is scanned too) make seven artists. Each block of seven copies must therefore name
// seven different artists.
TEST(FillOnRealFiles, SpreadCopiesEveryArtistOnceBeforeAnyTwice) {
  for (const Names names : {Names::Folders, Names::Tags}) {
    SCOPED_TRACE(NameOf(names));
    Rig rig;
    // One artist with many albums among artists with one each.
    Library lib = MakeLibrary(rig.src, names, 6, 1, 4, 32);
    const Library big = MakeLibrary(rig.src + "/b", names, 1, 5, 6, 33, 20000, 600000, "Big");
    for (const QString& path : big.artistOf.keys()) {
      lib.artistOf[path] = big.artistOf[path];
      lib.albumOf[path] = big.albumOf[path];
    }
    rig.inputs.Options.Spread = true;
    rig.inputs.Options.SizeText = "9";
    rig.Run();
    const QStringList copied = rig.Copied();
    // Fourteen copies are needed to check both rounds.
    ASSERT_GE(copied.size(), 14);
    QSet<QString> first;
    for (qsizetype i = 0; i < 7; ++i) first.insert(lib.artistOf[copied[i]]);
    EXPECT_EQ(first.size(), 7);
    QSet<QString> second;
    for (qsizetype i = 7; i < 14; ++i) second.insert(lib.artistOf[copied[i]]);
    EXPECT_EQ(second.size(), 7);
    // The big artist's albums take turns too.
    QStringList bigAlbums;
    for (const QString& path : copied) {
      if (lib.artistOf[path] == "Big 0") bigAlbums << lib.albumOf[path];
    }
    // If fewer than five Big albums were copied, only those are checked for being distinct.
    const qsizetype turns = std::min<qsizetype>(5, bigAlbums.size());
    EXPECT_EQ(QSet<QString>(bigAlbums.begin(), bigAlbums.begin() + turns).size(), turns);
  }
}

// 4 × 3 × 5 = 60 files in 12 albums of 5 tracks. Stepping by 5 checks that each block of 5 is one
// album with tracks 1 to 5 in order. With Tags the file names run opposite to track order, so the
// order has to come from the tags.
TEST(FillOnRealFiles, WholeAlbumsCopiesOnlyWholeAlbumsInTrackOrder) {
  for (const Names names : {Names::Folders, Names::Tags}) {
    for (const bool tight : {false, true}) {
      SCOPED_TRACE(NameOf(names));
      Rig rig;
      const Library lib = MakeLibrary(rig.src, names, 4, 3, 5, 34);
      rig.inputs.Options.WholeAlbums = true;
      rig.inputs.Options.FillTight = tight;
      rig.inputs.Options.SizeText = "6";
      rig.Run();
      const QStringList copied = rig.Copied();
      ASSERT_FALSE(copied.isEmpty());
      // Albums come one after another, each whole and in track order.
      for (qsizetype i = 0; i < copied.size(); i += 5) {
        ASSERT_LE(i + 5, copied.size());
        for (int t = 0; t < 5; ++t) {
          EXPECT_EQ(lib.albumOf[copied[i + t]], lib.albumOf[copied[i]]);
          EXPECT_EQ(lib.trackOf[copied[i + t]], t + 1);
        }
      }
      // A flat destination with one file per copy means no two copies collided on one name.
      EXPECT_EQ(QDir(rig.out).entryList(QDir::Files).size(), copied.size());
      EXPECT_LE(SizeUnder(rig.out), 6 * 1048576);
    }
  }
}

TEST(FillOnRealFiles, ASecondFillWithHistoryPicksNothingTheFirstPlaced) {
  Rig rig;
  const Library lib = MakeLibrary(rig.src, Names::Folders, 4, 2, 6, 35);
  rig.inputs.Options.NoRepeats = true;
  rig.inputs.Options.SizeText = "4";
  rig.Run();
  const QStringList first = rig.Copied();
  ASSERT_FALSE(first.isEmpty());
  const QString history = fill_history::FileFor(rig.out);
  ASSERT_TRUE(QFile::exists(history));
  EXPECT_EQ(fill_history::Load(rig.out), QSet<QString>(first.begin(), first.end()));
  rig.batch.SetSeed(21);  // the same seed: only the history keeps them apart
  rig.Run();
  const QStringList second = rig.Copied();
  ASSERT_FALSE(second.isEmpty());
  for (const QString& path : second) EXPECT_FALSE(first.contains(path)) << path.toStdString();
  // The two fills share no path, so the history grows by exactly the second fill's size.
  EXPECT_EQ(fill_history::Load(rig.out).size(), first.size() + second.size());
  // Forgotten, the next fill may pick anything again: with the same seed, the first fill's picks.
  ASSERT_TRUE(fill_history::Forget(rig.out));
  EXPECT_FALSE(QFile::exists(history));
  rig.Run();
  EXPECT_EQ(rig.Copied(), first);
  // Without the option nothing is written.
  ASSERT_TRUE(fill_history::Forget(rig.out));
  rig.inputs.Options.NoRepeats = false;
  rig.Run();
  EXPECT_FALSE(QFile::exists(history));
  // Confirms the generated library had the four artists the fills drew from.
  EXPECT_EQ(lib.artists.size(), 4);
}

// 24 files of at most 100000 bytes against a 1 MiB budget. Each copy call must go to 001, 002, …
// in turn and hold 4 files. The last holds (n − 1) % 4 + 1: with 10 copied files that is 9 % 4 + 1
// = 2.
TEST(FillOnRealFiles, MaxPerFolderFillsNumberedSubfoldersInFillOrder) {
  Rig rig;
  MakeLibrary(rig.src, Names::Folders, 3, 2, 4, 36, 20000, 100000);
  rig.inputs.Options.MaxPerFolder = 4;
  rig.inputs.Options.SizeText = "1";
  rig.Run();
  const QStringList copied = rig.Copied();
  // More than 8 copies guarantees at least three numbered folders.
  ASSERT_GT(copied.size(), 8);
  for (qsizetype i = 0; i < rig.copies.size(); ++i) {
    EXPECT_EQ(rig.folders[i], rig.out + QStringLiteral("/%1").arg(i + 1, 3, 10, QChar('0')));
    EXPECT_EQ(rig.copies[i].size(), i + 1 < rig.copies.size() ? 4 : (copied.size() - 1) % 4 + 1);
    EXPECT_EQ(QDir(rig.folders[i]).entryList(QDir::Files).size(), rig.copies[i].size());
  }
}

TEST(FillOnRealFiles, TightConversionEndsWithinThreePercentAndNeverAbove) {
  // Sources of random lengths, converted to MP3 at 128 kbit/s until 1 MB is filled.
  QTemporaryDir tones;
  std::mt19937_64 random(37);
  std::uniform_real_distribution<double> seconds(0.3, 3.0);
  QStringList sources;
  // 70 WAV tones spread over 7 artist folders (i % 7), each 0.3 to 3.0 s rounded to a tenth, so
  // output sizes vary and the tight fill must pick among them.
  for (int i = 0; i < 70; ++i) {
    const QString path = tones.filePath(QStringLiteral("artist%1/t%2.wav").arg(i % 7).arg(i));
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(test::MakeTone(path, std::round(seconds(random) * 10) / 10, {"-c:a", "pcm_s16le"}));
    sources << path;
  }
  // Runs with one and with two parallel jobs; both must meet the same bounds.
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    Rig rig;
    rig.inputs.SourceEntries = {tones.path()};
    rig.inputs.Options.FilePatterns = {"*.wav"};
    rig.inputs.Options.Convert = true;
    rig.inputs.Options.FormatIndex = kFormatMp3;
    rig.inputs.Options.ExpandedView = true;
    rig.inputs.Options.PresetIndex = 0;  // " -b 128 --cbr -"
    rig.inputs.Options.Jobs = jobs;
    rig.inputs.Options.FillTight = true;
    rig.inputs.Options.Spread = true;
    rig.inputs.Options.SizeText = "1";
    rig.Run();
    const qint64 total = SizeUnder(rig.out);
    EXPECT_LE(total, 1048576);
    // 97 % of 1 MiB is 1017118 bytes, a wider margin than the copy test's 99 %.
    EXPECT_GE(total, 1048576 * 97 / 100);
    EXPECT_EQ(rig.batch.LastSummary().Failed, 0);
    // Every converted file must end up directly in the destination, one file for each conversion
    // counted.
    EXPECT_EQ(QDir(rig.out).entryList(QDir::Files).size(), rig.batch.LastSummary().Converted);
  }
}

}  // namespace
}  // namespace vorlind
