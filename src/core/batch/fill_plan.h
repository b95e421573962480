#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace vorlind {

// What the fill reads of a file's tags; empty values (track 0) where the file has none.
struct TFillTags {
  QString Artist;
  QString Album;
  int Track = 0;
};
using FillTagReader = std::function<TFillTags(const QString& path)>;

// One pick: a file, or with whole albums an album's files in track order. Items are positions
// in the list the plan was made from.
struct TFillUnit {
  std::vector<qsizetype> Items;
  qint64 Size = 0;  // the sum of the items' sizes
};

// The order in which a random fill offers the files found. With every option off it is the
// plain fill's: one std::uniform_int_distribution pick over the files left, the picked entry
// replaced by the last one. Pure logic: the tags come through the reader, the history as a set.
//
// Spread: artists take turns in rounds (each artist left once per round, in random order), and
// the albums of an artist take turns within its rounds. A folder is one album of one artist:
// the tags of its first file name them, else the names of the folder and of the one above it;
// so a library costs one tag read per folder, not per file.
// Whole albums: the units are albums, one per folder: its first and last files' tags are read,
// and only when they name different albums are all of them read and the folder split by album
// tag. Order puts a unit about to be taken in track order (then by name), reading its files'
// track numbers; units passed over cost no more reads.
// No repeats: the files in placedBefore come only after every other file has been offered;
// reaching them starts a new round of the history (StartedOver).
class TFillPlan {
 public:
  struct Inputs {
    QStringList Files;
    std::vector<qint64> Sizes;  // same positions as Files; negative: not measured yet
    // Measures a file whose size is not known yet, when the plan first needs it.
    std::function<qint64(const QString&)> Measure;
    bool Spread = false;
    bool WholeAlbums = false;
    FillTagReader Tags;  // needed only for Spread or WholeAlbums
    QSet<QString> PlacedBefore;
  };

  TFillPlan(Inputs inputs, std::mt19937_64& random);

  // The next unit in fill order; none when every file has been offered. An album's files are in
  // the order found until Order is called.
  std::optional<TFillUnit> Next();
  // Puts an album in track order (then by name).
  void Order(TFillUnit& unit);

  // The plan reached the files placed by earlier fills: a new round of the history began.
  bool StartedOver() const { return startedOver_; }
  // What the history holds after these items were placed: the earlier files and these, or after
  // a new round began only the files placed in it.
  QSet<QString> HistoryAfter(const std::vector<qsizetype>& placed) const;

  const QStringList& Files() const { return inputs_.Files; }
  qint64 SizeOf(qsizetype item) const;
  // Tag reads made so far (for the benchmark and the tests).
  qsizetype TagReads() const { return tags_.size(); }

 private:
  struct Unit {
    std::vector<qsizetype> Items;
    int Artist = 0;
    int Album = 0;  // within its artist
  };
  // The units of one tier (fresh files, or those placed before), ready to be drawn.
  struct Tier {
    std::vector<int> Pool;  // plain: unit numbers left
    // Spread: artist -> album -> units left; and the turns of the current rounds.
    struct Album {
      std::vector<int> Units;
      bool Listed = false;  // in its artist's Alive
    };
    struct Artist {
      std::vector<Album> Albums;
      std::vector<int> Alive;  // albums with units left (and some emptied, dropped at refill)
      std::vector<int> Turns;  // albums yet to have their turn in this artist's round
      qsizetype Left = 0;
      bool Listed = false;
    };
    std::vector<Artist> Artists;
    std::vector<int> Alive;  // artists with units left (and some emptied, dropped at refill)
    std::vector<int> Turns;  // artists yet to have their turn in this round
    qsizetype Left = 0;
  };

  void Build();
  void AddUnit(Tier& tier, int unit);
  int DrawFrom(Tier& tier);
  int DrawSpread(Tier& tier);
  void SplitByAlbum(std::vector<qsizetype> items);
  int Draw(std::vector<int>& pool);
  const TFillTags& ReadTags(qsizetype item);

  Inputs inputs_;
  mutable std::vector<qint64> sizes_;  // inputs_.Sizes, measured as they are needed
  std::mt19937_64& random_;
  std::vector<Unit> units_;
  Tier tiers_[2];
  int tier_ = 0;
  bool startedOver_ = false;
  std::vector<int> albumsOf_;         // per artist: how many albums it has
  std::vector<char> newRound_;        // per item: offered from the files placed before
  QHash<qsizetype, TFillTags> tags_;  // read so far, by item
};

// The plain and the tight fill of a budget from exact sizes (copy mode), in fill order. Plain:
// the first unit that would cross the budget is dropped and the fill ends. Tight: it goes on
// with the units left, taking every one that still fits, until the budget is met exactly or
// none is left. Never above the budget.
struct TCopyFill {
  std::vector<qsizetype> Items;
  qint64 Size = 0;     // of the items
  qint64 Dropped = 0;  // the plain fill's crossing unit, which its run total has always counted
};
TCopyFill PlanCopyFill(TFillPlan& plan, qint64 budget, bool tight);

// Predicts a conversion's output size: its length times the preset's bit rate, corrected by
// the ratio of real to predicted sizes over the outputs finished in this run.
class TOutputPredictor {
 public:
  TOutputPredictor(int formatIndex, int presetIndex, bool expandedView);
  qint64 Predict(double seconds) const;
  void Record(qint64 predicted, qint64 actual);
  double Ratio() const;
  // The preset's bit rate as the prediction takes it, kbit/s (PCM's for WAV).
  double KilobitsPerSecond() const { return kbps_; }

 private:
  double kbps_ = 0;
  qint64 predictedSum_ = 0;
  qint64 actualSum_ = 0;
};

// Hands out the files of a converting fill, one at a time, from a plan. Plain: in the plan's
// order. Tight: a unit is taken only when its predicted outputs fit the room left; one that
// would fit only once the conversions in flight end (some of which may be dropped) waits for
// them; one that cannot fit is passed over for good. Whole albums are handed out file by file,
// in track order. Told how each conversion ended, it keeps the files placed and the
// prediction's ratio.
class TConversionFill {
 public:
  struct Pick {
    qsizetype Item = -1;
    qint64 Predicted = 0;  // 0 for a plain fill
  };
  enum class Step { Go, Wait, End };
  // secondsOf: a source's length (0 when it cannot be read).
  TConversionFill(TFillPlan& plan, bool tight, TOutputPredictor predictor,
                  std::function<double(const QString&)> secondsOf);
  // room: the budget less the outputs placed and the predictions in flight; inFlight: those
  // predictions.
  Step Next(qint64 room, qint64 inFlight, Pick& pick);
  // placed: the output was put in place; actualBytes: its size when known (also when dropped).
  void Ended(const Pick& pick, bool placed, qint64 actualBytes);
  const std::vector<qsizetype>& Placed() const { return placed_; }
  const TOutputPredictor& Predictor() const { return predictor_; }

 private:
  TFillPlan& plan_;
  bool tight_;
  TOutputPredictor predictor_;
  std::function<double(const QString&)> secondsOf_;
  std::vector<std::pair<qsizetype, double>> held_;  // a unit waiting: items and lengths
  std::vector<Pick> queue_;                         // the rest of the unit handed out now, in order
  size_t queueAt_ = 0;
  std::vector<qsizetype> placed_;
};

// Numbered subfolders of a fill: "001" for positions 0..perFolder-1, and so on; empty when
// perFolder is 0.
QString FillSubfolder(qsizetype position, int perFolder);

// The history of fills into one destination, under the user's data folder: one file per
// destination, named by a hash of its canonical path, holding that path and the files placed.
namespace fill_history {
QString FileFor(const QString& destination);
QSet<QString> Load(const QString& destination);
// Writes a destination's history (atomically), as TFillPlan::HistoryAfter gives it.
bool Save(const QString& destination, const QSet<QString>& files, QString* error = nullptr);
// Forgets a destination's history; true when there is none left.
bool Forget(const QString& destination, QString* error = nullptr);
}  // namespace fill_history

}  // namespace vorlind
