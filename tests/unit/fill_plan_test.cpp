/*
 * Tests the fill planner, which chooses library files for a destination of limited size, together
 * with its per-destination history, the conversion-time fill, the output-size predictor and
 * subfolder numbering. A seeded generator builds synthetic libraries whose artist and album come
 * from folder names or from tags, and InputsOf turns them into plan inputs. Each TFillPlan gets a
 * mt19937_64 seeded like the reference, so its picks can be compared exactly. Plans are consumed
 * either at once through PlanCopyFill or unit by unit through Next, with Order putting a unit's
 * items in track order.
 */
#include "core/batch/fill_plan.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QSet>
#include <map>
#include <random>

#include "core/engine/formats.h"
#include "support/qt_print.h"

namespace vorlind {
namespace {

// One mebibyte, 2^20 bytes; sizes and budgets below are multiples of it.
constexpr qint64 kMB = 1048576;

// A generated library: artists and albums in folder names, in tags, or both.
struct Library {
  // Paths in the order found. sizes is parallel to files by index, and tags has entries only in
  // tag mode, so a folder-named library reads default tags for every path.
  QStringList files;
  std::vector<qint64> sizes;
  QMap<QString, TFillTags> tags;
  QMap<QString, QString> artistOf;  // what the plan should see
  QMap<QString, QString> albumOf;
};

enum class Names { Folders, Tags };

// Sizes are drawn uniformly between minSize and maxSize from a generator seeded with seed, so the
// same arguments always rebuild the same library.
Library MakeLibrary(Names names, int artists, int albumsEach, int tracksEach, quint64 seed,
                    qint64 minSize = 100000, qint64 maxSize = 8 * kMB) {
  Library lib;
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<qint64> size(minSize, maxSize);
  // Counts albums across all artists, so tag-mode albums land in /m/all/d0, d1 and so on, one
  // folder each.
  int folder = 0;
  for (int a = 0; a < artists; ++a) {
    for (int b = 0; b < albumsEach; ++b, ++folder) {
      const QString artist = QStringLiteral("Artist %1").arg(a);
      const QString album = QStringLiteral("Album %1-%2").arg(a).arg(b);
      // With tags, the folders say nothing: every album lies flat under one folder.
      const QString dir = names == Names::Folders ? QStringLiteral("/m/%1/%2").arg(artist, album)
                                                  : QStringLiteral("/m/all/d%1").arg(folder);
      // Track t is named x(100 - t) and is added from the highest track down. With 9 tracks, x91
      // holds track 9 and x99 track 1, so name order runs opposite to track order, and ordering by
      // name instead of track number would fail the checks.
      for (int t = tracksEach; t >= 1; --t) {  // found in reverse track order
        const QString path = dir + QStringLiteral("/x%1.mp3").arg(100 - t);
        lib.files << path;
        lib.sizes.push_back(size(random));
        if (names == Names::Tags) lib.tags[path] = {artist, album, t};
        lib.artistOf[path] = artist;
        lib.albumOf[path] = album;
      }
    }
  }
  return lib;
}

// The Tags callback captures lib by reference, so the library must outlive any plan built from
// these inputs. A path with no tag entry gets a default-constructed TFillTags.
TFillPlan::Inputs InputsOf(const Library& lib) {
  TFillPlan::Inputs inputs;
  inputs.Files = lib.files;
  inputs.Sizes = lib.sizes;
  inputs.Tags = [&lib](const QString& path) { return lib.tags.value(path); };
  return inputs;
}

// The plain fill as copy mode always made it: a pick over the files left, the last entry moved
// into the gap; the pick that crosses the budget dropped.
QStringList ReferenceCopyFill(QStringList files, std::vector<qint64> sizes, qint64 budget,
                              quint64 seed) {
  // The plan must draw from its own generator the same way, one uniform pick over the files left
  // per step, or the lists will not match.
  std::mt19937_64 random(seed);
  QStringList list;
  qint64 total = 0;
  while (true) {
    // The distribution is rebuilt each step because the range shrinks by one file per pick.
    std::uniform_int_distribution<qsizetype> pick(0, files.size() - 1);
    const qsizetype c = pick(random);
    total += sizes[size_t(c)];
    list << files[c];
    // Swapping the pick with the last entry before dropping it keeps files and sizes parallel
    // without shifting the rest.
    files.swapItemsAt(c, files.size() - 1);
    files.removeLast();
    std::swap(sizes[size_t(c)], sizes.back());
    sizes.pop_back();
    if (files.isEmpty()) break;
    if (total >= budget) break;
  }
  // Only a pick that went past the budget is dropped; one landing exactly on it stays. With budget
  // 0 the first pick already reaches it and is dropped if its size is above 0, which gives an
  // empty list.
  if (total > budget) list.removeLast();
  return list;
}

QStringList PathsOf(const TFillPlan& plan, const std::vector<qsizetype>& items) {
  QStringList paths;
  for (const qsizetype i : items) paths << plan.Files()[i];
  return paths;
}

qint64 SizeOf(const TFillPlan& plan, const std::vector<qsizetype>& items) {
  qint64 total = 0;
  for (const qsizetype i : items) total += plan.SizeOf(i);
  return total;
}

// Every unit the plan offers, in order, each put in track order as when it is taken.
std::vector<TFillUnit> Drain(TFillPlan& plan) {
  std::vector<TFillUnit> units;
  // Order is called before the copy is stored, so each kept unit already lists its items in track
  // order.
  while (auto unit = plan.Next()) {
    plan.Order(*unit);
    units.push_back(*unit);
  }
  return units;
}

TEST(FillPlan, WithEveryOptionOffPicksAsThePlainFillAlwaysDid) {
  // 7 artists × 3 albums × 9 tracks, named by folders, shared by every seed and budget.
  const Library lib = MakeLibrary(Names::Folders, 7, 3, 9, 5);
  for (const quint64 seed : {1ull, 2ull, 99ull, 123456789ull}) {
    for (const qint64 budget : {qint64{0}, 3 * kMB, 100 * kMB, 2000 * kMB}) {
      std::mt19937_64 random(seed);
      TFillPlan plan(InputsOf(lib), random);
      const QStringList reference = ReferenceCopyFill(lib.files, lib.sizes, budget, seed);
      EXPECT_EQ(PathsOf(plan, PlanCopyFill(plan, budget, false).Items), reference)
          << seed << " " << budget;
      // Sizes the scan left unmeasured give the same picks, and only the files offered (the
      // picks and the one that crossed the budget) are measured.
      TFillPlan::Inputs lazy = InputsOf(lib);
      // A size of -1 marks it as unmeasured, so the plan must call Measure for any file it needs.
      lazy.Sizes.assign(lazy.Sizes.size(), -1);
      QStringList measured;
      lazy.Measure = [&](const QString& path) {
        measured << path;
        return lib.sizes[size_t(lib.files.indexOf(path))];
      };
      std::mt19937_64 lazyRandom(seed);
      TFillPlan lazyPlan(std::move(lazy), lazyRandom);
      EXPECT_EQ(PathsOf(lazyPlan, PlanCopyFill(lazyPlan, budget, false).Items), reference);
      // Only the picks, plus at most the one dropped for crossing the budget, may be measured;
      // hence reference.size() + 1.
      EXPECT_LE(measured.size(), reference.size() + 1);
    }
    // The converting modes take the picks one by one, as they come.
    std::mt19937_64 random(seed);
    TFillPlan plan(InputsOf(lib), random);
    QStringList order;
    for (const TFillUnit& unit : Drain(plan)) order << plan.Files()[unit.Items.front()];
    // With a budget of 2^50 bytes the reference never stops early or drops a pick, so it lists
    // every file in pick order, and Next must reproduce that one unit at a time.
    EXPECT_EQ(order, ReferenceCopyFill(lib.files, lib.sizes, qint64{1} << 50, seed));
  }
}

// For 50 MB the lower bound is 52,428,800 × 99 / 100 = 51,904,512 bytes in integer arithmetic. The
// tight fill must also reach at least what the plain fill of the same seed reaches.
TEST(FillPlan, TightFillEndsWithinOnePercentAndNeverAbove) {
  for (const quint64 seed : {3ull, 4ull, 5ull, 6ull, 7ull}) {
    // 20 × 4 × 12 = 960 files of 50,000 bytes to 40 MB each, so a single file can be a large share
    // of the smallest budget.
    const Library lib = MakeLibrary(Names::Folders, 20, 4, 12, seed, 50000, 40 * kMB);
    for (const qint64 budget : {50 * kMB, 700 * kMB, 4000 * kMB}) {
      std::mt19937_64 plainRandom(seed);
      TFillPlan plainPlan(InputsOf(lib), plainRandom);
      const qint64 plain = PlanCopyFill(plainPlan, budget, false).Size;
      std::mt19937_64 random(seed);
      TFillPlan plan(InputsOf(lib), random);
      const std::vector<qsizetype> fill = PlanCopyFill(plan, budget, true).Items;
      const qint64 total = SizeOf(plan, fill);
      EXPECT_LE(total, budget);
      EXPECT_GE(total, budget * 99 / 100) << seed << " " << budget;
      EXPECT_GE(total, plain);
      // A set built from the picked indices is smaller than the list if any file was picked twice.
      EXPECT_EQ(QSet<qsizetype>(fill.begin(), fill.end()).size(), qsizetype(fill.size()));
    }
  }
}

TEST(FillPlan, SpreadGivesEveryArtistATurnBeforeAnyGetsTwo) {
  for (const Names names : {Names::Folders, Names::Tags}) {
    // Uneven artists: one with many albums, others with one short album.
    Library lib = MakeLibrary(names, 9, 1, 3, 8);
    // One artist with 6 albums × 20 tracks = 120 files, so the library has 9 + 6 = 15 folders,
    // which is the tag-read count checked below.
    const Library big = MakeLibrary(names, 1, 6, 20, 9);
    for (const QString& path : big.files) {
      // The Artist 0 rename keeps the big artist apart from the small Artist 0 in folder mode. The
      // /d rename moves tag-mode folders from /m/all/dN to /m/all/bigN so they do not merge with
      // the small library's folders.
      const QString moved = QString(path).replace("Artist 0", "Artist Big").replace("/d", "/big");
      lib.files << moved;
      lib.sizes.push_back(kMB);
      if (names == Names::Tags) lib.tags[moved] = {"Artist Big", big.albumOf[path], 1};
      lib.artistOf[moved] = "Artist Big";
      lib.albumOf[moved] = big.albumOf[path];
    }
    for (const quint64 seed : {1ull, 2ull, 3ull}) {
      std::mt19937_64 random(seed);
      TFillPlan::Inputs inputs = InputsOf(lib);
      inputs.Spread = true;
      TFillPlan plan(inputs, random);
      const std::vector<TFillUnit> units = Drain(plan);
      // Whole albums are off, so each unit is one file.
      ASSERT_EQ(qsizetype(units.size()), lib.files.size());
      // Rounds: each round holds every artist with files left, once.
      QMap<QString, int> left;
      for (const QString& path : lib.files) ++left[lib.artistOf[path]];
      QSet<QString> round;
      QMap<QString, QStringList> albumsOfArtist;
      for (const TFillUnit& unit : units) {
        const QString path = plan.Files()[unit.Items.front()];
        const QString artist = lib.artistOf[path];
        // A round is complete once it holds every artist that still has files; the next round then
        // starts empty.
        if (round.size() == left.size()) round.clear();
        EXPECT_FALSE(round.contains(artist)) << artist.toStdString();
        round.insert(artist);
        // An exhausted artist leaves both the counts and the current round, so the round-size
        // check compares only against artists still in play.
        if (--left[artist] == 0) {
          left.remove(artist);
          round.remove(artist);
        }
        albumsOfArtist[artist] << lib.albumOf[path];
      }
      // Within an artist, its albums take turns alike.
      const QStringList bigAlbums = albumsOfArtist["Artist Big"];
      // The big artist has 6 albums, so its first 6 picks, and again its next 6, must each cover
      // all 6 albums.
      EXPECT_EQ(QSet<QString>(bigAlbums.begin(), bigAlbums.begin() + 6).size(), 6);
      EXPECT_EQ(QSet<QString>(bigAlbums.begin() + 6, bigAlbums.begin() + 12).size(), 6);
      // One tag read per folder, not per file.
      EXPECT_EQ(plan.TagReads(), 9 + 6);
    }
  }
}

TEST(FillPlan, WholeAlbumsComeWholeInTrackOrder) {
  // Tag mode, 3 artists × 2 albums × 5 tracks: six albums of five files.
  Library lib = MakeLibrary(Names::Tags, 3, 2, 5, 10);
  // A folder holding two albums is split into both.
  for (int t = 1; t <= 3; ++t) {
    // Placed in d0, which already holds Album 0-0, so the plan must split that folder by album
    // tag. Tracks arrive as 3, 2, 1.
    const QString path = QStringLiteral("/m/all/d0/extra%1.mp3").arg(t);
    lib.files << path;
    lib.sizes.push_back(kMB);
    lib.tags[path] = {"Artist 0", "Other", 4 - t};
    lib.albumOf[path] = "Other";
  }
  // Without track numbers, by name.
  for (const char* name : {"b.mp3", "c.mp3", "a.mp3"}) {
    // These files have no tag entry and are added as b, c, a, so the plan must sort them by name.
    const QString path = QStringLiteral("/m/untagged/") + name;
    lib.files << path;
    lib.sizes.push_back(kMB);
    lib.albumOf[path] = "untagged";
  }
  for (const bool spread : {false, true}) {
    std::mt19937_64 random(12);
    TFillPlan::Inputs inputs = InputsOf(lib);
    inputs.WholeAlbums = true;
    inputs.Spread = spread;
    TFillPlan plan(inputs, random);
    const std::vector<TFillUnit> units = Drain(plan);
    // Six tagged albums, plus Other, plus untagged, makes 8 units.
    ASSERT_EQ(units.size(), 3u * 2u + 1u + 1u);
    QSet<QString> seen;
    for (const TFillUnit& unit : units) {
      QStringList albums;
      std::vector<int> tracks;
      qint64 size = 0;
      for (const qsizetype i : unit.Items) {
        albums << lib.albumOf[plan.Files()[i]];
        // Untagged files read the default track, so their list is trivially sorted; the name check
        // below covers their order instead.
        tracks.push_back(lib.tags.value(plan.Files()[i]).Track);
        size += plan.SizeOf(i);
      }
      // A unit's Size must be the sum of its items' sizes.
      EXPECT_EQ(unit.Size, size);
      EXPECT_EQ(QSet<QString>(albums.begin(), albums.end()).size(), 1)
          << albums.join(",").toStdString();
      // Each album must come in exactly one unit, never split across two.
      EXPECT_FALSE(seen.contains(albums.front()));
      seen.insert(albums.front());
      EXPECT_TRUE(std::is_sorted(tracks.begin(), tracks.end()));
      EXPECT_EQ(unit.Items.size(),
                albums.front() == "Other" || albums.front() == "untagged" ? 3u : 5u);
      if (albums.front() == "untagged") {
        EXPECT_EQ(PathsOf(plan, unit.Items),
                  QStringList({"/m/untagged/a.mp3", "/m/untagged/b.mp3", "/m/untagged/c.mp3"}));
      }
    }
  }
}

TEST(FillPlan, FilesPlacedBeforeComeOnlyAfterEveryOtherAndThenStartANewRound) {
  // 4 × 2 × 5 = 40 files. Every third index, 0, 3, …, 39, counts as placed before: 14 files,
  // leaving 26 fresh.
  const Library lib = MakeLibrary(Names::Folders, 4, 2, 5, 11);
  QSet<QString> before;
  for (qsizetype i = 0; i < lib.files.size(); i += 3) before.insert(lib.files[i]);
  for (const bool spread : {false, true}) {
    std::mt19937_64 random(13);
    TFillPlan::Inputs inputs = InputsOf(lib);
    inputs.Spread = spread;
    inputs.PlacedBefore = before;
    TFillPlan plan(inputs, random);
    const qsizetype fresh = lib.files.size() - before.size();
    std::vector<qsizetype> order;
    // In both modes, exactly the fresh files must come first.
    for (qsizetype n = 0; n < fresh; ++n) {
      const auto unit = plan.Next();
      ASSERT_TRUE(unit);
      EXPECT_FALSE(before.contains(plan.Files()[unit->Items.front()]));
      order.push_back(unit->Items.front());
    }
    EXPECT_FALSE(plan.StartedOver());
    // Until a new round starts, the history is the earlier set plus the new picks, which together
    // cover all 40 files.
    EXPECT_EQ(plan.HistoryAfter(order).size(), lib.files.size());
    const auto old = plan.Next();
    ASSERT_TRUE(old);
    EXPECT_TRUE(before.contains(plan.Files()[old->Items.front()]));
    // Handing out the first earlier file is what starts the new round.
    EXPECT_TRUE(plan.StartedOver());
    // A new round remembers only what it placed.
    order.push_back(old->Items.front());
    EXPECT_EQ(plan.HistoryAfter(order), QSet<QString>{plan.Files()[old->Items.front()]});
  }
  // Everything placed before: the new round begins at once.
  std::mt19937_64 random(14);
  TFillPlan::Inputs inputs = InputsOf(lib);
  // With nothing fresh, the very first unit already starts over.
  inputs.PlacedBefore = QSet<QString>(lib.files.begin(), lib.files.end());
  TFillPlan plan(inputs, random);
  EXPECT_EQ(Drain(plan).size(), size_t(lib.files.size()));
  EXPECT_TRUE(plan.StartedOver());
}

TEST(FillHistory, IsKeptPerDestinationAndCanBeForgotten) {
  const QString a = QStringLiteral("/media/player-a");
  const QString b = QStringLiteral("/media/player-b");
  // A newline, a literal %0A and a non-ASCII letter must all survive a save and load, so the
  // stored form must keep them apart.
  const QSet<QString> files = {"/m/one.mp3", "/m/odd\nname%0A.mp3", "/m/über.mp3"};
  EXPECT_TRUE(fill_history::Load(a).isEmpty());
  ASSERT_TRUE(fill_history::Save(a, files));
  EXPECT_EQ(fill_history::Load(a), files);
  EXPECT_EQ(fill_history::Load(a + "/"), files);  // the same folder
  EXPECT_TRUE(fill_history::Load(b).isEmpty());
  EXPECT_NE(fill_history::FileFor(a), fill_history::FileFor(b));
  // The history file is placed under the XDG_DATA_HOME directory.
  EXPECT_TRUE(fill_history::FileFor(a).startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
  EXPECT_TRUE(fill_history::Forget(a));
  EXPECT_FALSE(QFile::exists(fill_history::FileFor(a)));
  EXPECT_TRUE(fill_history::Load(a).isEmpty());
  EXPECT_TRUE(fill_history::Forget(a));  // nothing left to forget
}

// Forty files lasting 1 to 40 seconds. Their 1-byte source size plays no part, because the
// predictor works from duration. The room of 200 s is 200 × 16,000 = 3,200,000 bytes.
TEST(ConversionFill, TightTakesOnlyWhatIsPredictedToFitAndLearnsTheRatio) {
  // Every file lasts its number of seconds; the preset is 128 kbit/s: 16,000 bytes a second.
  Library lib;
  for (int s = 1; s <= 40; ++s) {
    lib.files << QStringLiteral("/m/a/%1.wav").arg(s);
    lib.sizes.push_back(1);
  }
  // Takes the duration from the file name: /m/a/12.wav gives 12.
  const auto secondsOf = [](const QString& path) {
    return path.section('/', -1).section('.', 0, 0).toDouble();
  };
  const TOutputPredictor predictor(kFormatMp3, 0, true);  // " -b 128 --cbr -"
  // 128 kbit/s is 128,000 / 8 = 16,000 bytes per second.
  EXPECT_DOUBLE_EQ(predictor.KilobitsPerSecond(), 128);
  std::mt19937_64 random(15);
  TFillPlan plan(InputsOf(lib), random);
  TConversionFill fill(plan, true, predictor, secondsOf);
  // Outputs come out 10 % above the nominal rate.
  qint64 room = 200 * 16000;
  TConversionFill::Pick pick;
  int handed = 0;
  // The loop charges an actual size to room only when it fitted. It reports every outcome through
  // Ended so the predictor can adjust its ratio.
  while (fill.Next(room, 0, pick) == TConversionFill::Step::Go) {
    ++handed;
    const qint64 actual = qint64(secondsOf(plan.Files()[pick.Item]) * 16000 * 1.1);
    // In tight mode no pick is offered whose prediction exceeds the room given.
    EXPECT_LE(pick.Predicted, room);
    const bool fits = actual <= room;
    if (fits) room -= actual;
    fill.Ended(pick, fits, actual);
  }
  // Every actual size is 1.1 times the nominal prediction, so the learned ratio must settle there.
  EXPECT_NEAR(fill.Predictor().Ratio(), 1.1, 1e-4);
  EXPECT_LE(qsizetype(fill.Placed().size()), handed);
  // Every file left out would not have fitted the room left at the end either.
  const QSet<qsizetype> placed(fill.Placed().begin(), fill.Placed().end());
  for (qsizetype i = 0; i < lib.files.size(); ++i) {
    if (!placed.contains(i)) {
      // room is now the space left at the end; any file left out must be larger than that.
      EXPECT_GT(qint64(secondsOf(lib.files[i]) * 16000 * 1.1), room);
    }
  }
  // A unit that fits only once the conversions in flight end waits for them.
  std::mt19937_64 again(15);
  TFillPlan plan2(InputsOf(lib), again);
  TConversionFill waiting(plan2, true, TOutputPredictor(kFormatMp3, 0, true), secondsOf);
  // The largest file, 40 s, predicts 640,000 bytes at the nominal rate, so 40 × 16,000 covers any
  // first pick. Given as the second argument with no room, it yields Wait; given as room, it
  // yields Go.
  ASSERT_EQ(waiting.Next(0, 40 * 16000, pick), TConversionFill::Step::Wait);
  ASSERT_EQ(waiting.Next(40 * 16000, 0, pick), TConversionFill::Step::Go);
}

TEST(ConversionFill, PredictsFromThePresetsRate) {
  struct Case {
    int format;
    int preset;
    bool expanded;
    double kbps;
  };
  // The MP3 expanded presets 0 and 20 match the -b 128 and --abr 128 commands in the encoder
  // tests, and Opus preset 1 matches --bitrate 128.
  const Case cases[] = {
      {kFormatMp3, 0, false, 130},  {kFormatMp3, 2, true, 320},  {kFormatAac, 0, false, 96},
      {kFormatOpus, 1, false, 128}, {kFormatOgg, 0, false, 112}, {kFormatWav, 0, false, 1411.2},
      {kFormatMp3, 20, true, 128},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(TOutputPredictor(c.format, c.preset, c.expanded).KilobitsPerSecond(), c.kbps)
        << c.format << " " << c.preset;
  }
  // 320 kbit/s for 10 s: 320,000 / 8 × 10 = 400,000 bytes.
  EXPECT_EQ(TOutputPredictor(kFormatMp3, 2, true).Predict(10), 400000);
}

// The cases fit index / n + 1, zero-padded to three digits. Index 3 with n = 3 gives 2, "002", and
// 3000 with n = 1 gives 3001, keeping all four digits. n = 0 gives an empty name.
TEST(FillSubfolder, NumbersFoldersOfNFiles) {
  EXPECT_EQ(FillSubfolder(0, 0), QString());
  EXPECT_EQ(FillSubfolder(0, 3), "001");
  EXPECT_EQ(FillSubfolder(2, 3), "001");
  EXPECT_EQ(FillSubfolder(3, 3), "002");
  EXPECT_EQ(FillSubfolder(3000, 1), "3001");
}

}  // namespace
}  // namespace vorlind
