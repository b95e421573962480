/*
 * Turns a list of found files into a random fill order and fills a size budget from it, either by
 * copying files of exact size or by converting them with predicted output sizes. TFillPlan groups
 * the files into units (single files, or folders split by album tag), assigns each unit an artist
 * and album when spreading, and puts it in tier 0 (fresh) or tier 1 (placed before); Next draws
 * from tier 0 until it is empty, then from tier 1. PlanCopyFill and TConversionFill both pull
 * units from Next and call Order only on the units they take. The fill_history functions keep one
 * set of placed files per destination: HistoryAfter computes it, Save writes it, and Load reads it
 * back for use as PlacedBefore.
 */
#include "core/batch/fill_plan.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <climits>

#include "core/engine/formats.h"
#include "core/engine/size_prediction.h"

namespace vorlind {
namespace {

// The part before the last slash: "/m/Band/Live/01.mp3" gives "/m/Band/Live", and a path without a
// slash gives an empty view; the view points into path, which must outlive it.
QStringView FolderOf(const QString& path) {
  return QStringView(path).left(std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('/'))));
}

// The part after the last slash, or all of path when it has none.
QString NameOf(QStringView path) {
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toString();
}

// Tag text is compared without surrounding spaces or case, so " Abbey Road" and "abbey road" count
// as one album.
QString Key(const QString& text) { return text.trimmed().toCaseFolded(); }

// The number of key in map, given the next free one when the key is new.
template <typename Map, typename K>
std::pair<int, bool> IdOf(Map& map, const K& key, int next) {
  // The second member is true only when the key was inserted; callers then grow their per-id list,
  // so ids run 0, 1, 2 and so on in order of first appearance.
  auto it = map.find(key);
  if (it != map.end()) return {it.value(), false};
  map.insert(key, next);
  return {next, true};
}

// Folder numbers: the scan hands over a folder's files one after another, so the last folder
// is compared before any hashing.
class FolderIds {
 public:
  std::pair<int, bool> Of(QStringView folder, int next) {
    // last_ is negative only before the first call; a folder met again after another one falls
    // through to the hash and keeps its first number.
    if (last_ >= 0 && folder == lastFolder_) return {last_, false};
    const auto id = IdOf(ids_, folder, next);
    lastFolder_ = folder;
    last_ = id.first;
    return id;
  }

 private:
  // The keys are views into the plan's file list, so that list must not change while they are in
  // use.
  QHash<QStringView, int> ids_;
  QStringView lastFolder_;
  int last_ = -1;
};

}  // namespace

TFillPlan::TFillPlan(Inputs inputs, std::mt19937_64& random)
    : inputs_(std::move(inputs)), random_(random) {
  // Sizes may be shorter or longer than Files: missing positions become -1, which SizeOf measures
  // on demand, and extra positions are cut off.
  sizes_ = std::move(inputs_.Sizes);
  sizes_.resize(size_t(inputs_.Files.size()), -1);
  newRound_.assign(size_t(inputs_.Files.size()), 0);
  Build();
}

const TFillTags& TFillPlan::ReadTags(qsizetype item) {
  // Each item's tags are read at most once; without a reader, empty tags are stored, and they
  // still count in TagReads.
  auto it = tags_.find(item);
  if (it == tags_.end())
    it = tags_.insert(item, inputs_.Tags ? inputs_.Tags(inputs_.Files[item]) : TFillTags());
  return it.value();
}

void TFillPlan::SplitByAlbum(std::vector<qsizetype> items) {
  // A folder is read at both ends: only one whose ends differ is read whole and split.
  if (items.size() > 1 && Key(ReadTags(items.front()).Album) != Key(ReadTags(items.back()).Album)) {
    // Albums get units in order of first appearance: files tagged A, A, B give two units; A, B, A
    // stays one unit because its two ends agree.
    QHash<QString, int> unitOfAlbum;
    for (const qsizetype i : items) {
      const auto [unit, added] = IdOf(unitOfAlbum, Key(ReadTags(i).Album), int(units_.size()));
      if (added) units_.emplace_back();
      units_[size_t(unit)].Items.push_back(i);
    }
    return;
  }
  units_.push_back(Unit{std::move(items)});
}

void TFillPlan::Build() {
  const QStringList& files = inputs_.Files;
  // Units: one per file, or with whole albums one per album.
  if (inputs_.WholeAlbums) {
    FolderIds folderOf;
    std::vector<std::vector<qsizetype>> folders;
    // Folders are numbered in order of first appearance; files of a folder that come apart in the
    // list still join that folder's list through the hash.
    for (qsizetype i = 0; i < files.size(); ++i) {
      const auto [folder, added] = folderOf.Of(FolderOf(files[i]), int(folders.size()));
      if (added) folders.emplace_back();
      folders[size_t(folder)].push_back(i);
    }
    for (std::vector<qsizetype>& items : folders) SplitByAlbum(std::move(items));
  } else {
    units_.reserve(size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) units_.push_back(Unit{{i}});
  }
  if (inputs_.Spread) {
    // A unit's artist and album: the tags of its first file (an album's own, else its folder's
    // first file's), else the folder names.
    FolderIds firstOfFolder;
    QHash<QString, int> artistIds;
    QHash<std::pair<int, QString>, int> albumIds;
    for (Unit& unit : units_) {
      const QStringView folder = FolderOf(files[unit.Items.front()]);
      // Without whole albums each unit is one file and units run in file order, so a folder's
      // number is the item of its first file, and each folder's tags are read once.
      const qsizetype first = inputs_.WholeAlbums
                                  ? unit.Items.front()
                                  : firstOfFolder.Of(folder, int(unit.Items.front())).first;
      const TFillTags& tags = ReadTags(first);
      const QString folderPath = folder.toString();
      QString artist = Key(tags.Artist);
      // Example: "/m/Band/Live/01.mp3" without tags gives artist "band" and album "live".
      if (artist.isEmpty()) artist = NameOf(FolderOf(folderPath)).toCaseFolded();
      QString album = Key(tags.Album);
      if (album.isEmpty()) album = NameOf(folder).toCaseFolded();
      const auto [a, newArtist] = IdOf(artistIds, artist, int(albumsOf_.size()));
      if (newArtist) albumsOf_.push_back(0);
      // Albums are numbered from 0 within their artist, keyed by the artist's number and the album
      // text.
      const auto [b, newAlbum] = IdOf(albumIds, std::pair(a, album), albumsOf_[size_t(a)]);
      if (newAlbum) ++albumsOf_[size_t(a)];
      unit.Artist = a;
      unit.Album = b;
    }
  }
  // Tiers: the files placed before come last.
  for (Tier& tier : tiers_) {
    // Both tiers get the full artist and album table; without Spread, albumsOf_ is empty and the
    // table stays empty.
    tier.Artists.resize(albumsOf_.size());
    for (size_t a = 0; a < albumsOf_.size(); ++a)
      tier.Artists[a].Albums.resize(size_t(albumsOf_[a]));
  }
  for (int u = 0; u < int(units_.size()); ++u) {
    const auto& items = units_[size_t(u)].Items;
    // A unit counts as placed before only when all of its files were; a single fresh file keeps
    // the whole album in tier 0.
    const bool before = !inputs_.PlacedBefore.isEmpty() &&
                        std::all_of(items.begin(), items.end(), [&](qsizetype i) {
                          return inputs_.PlacedBefore.contains(files[i]);
                        });
    AddUnit(tiers_[before ? 1 : 0], u);
  }
}

void TFillPlan::AddUnit(Tier& tier, int unit) {
  ++tier.Left;
  if (!inputs_.Spread) {
    tier.Pool.push_back(unit);
    return;
  }
  const Unit& u = units_[size_t(unit)];
  Tier::Artist& artist = tier.Artists[size_t(u.Artist)];
  Tier::Album& album = artist.Albums[size_t(u.Album)];
  album.Units.push_back(unit);
  ++artist.Left;
  // The Listed flags stop an album or artist from entering Alive twice as more of its units
  // arrive.
  if (!album.Listed) {
    album.Listed = true;
    artist.Alive.push_back(u.Album);
  }
  if (!artist.Listed) {
    artist.Listed = true;
    tier.Alive.push_back(u.Artist);
  }
}

// The plain fill's step: uniform over what is left, the last entry moved into the gap.
int TFillPlan::Draw(std::vector<int>& pool) {
  // pool must not be empty; callers draw only when a count says there is something left. Example:
  // pool {4,7,9} with pick 0 returns 4 and leaves {9,7}.
  std::uniform_int_distribution<qsizetype> pick(0, qsizetype(pool.size()) - 1);
  const size_t c = size_t(pick(random_));
  const int value = pool[c];
  std::swap(pool[c], pool.back());
  pool.pop_back();
  return value;
}

int TFillPlan::DrawSpread(Tier& tier) {
  // A round begins: every artist with units left gets one turn.
  if (tier.Turns.empty()) {
    // Artists with no units left are dropped here and their Listed flag cleared; the rest go into
    // Turns, and each is drawn once, in random order, before the next round.
    std::erase_if(tier.Alive, [&](int a) {
      Tier::Artist& artist = tier.Artists[size_t(a)];
      artist.Listed = artist.Left > 0;
      return !artist.Listed;
    });
    tier.Turns = tier.Alive;
  }
  // Every artist in Turns still has units: it had some when the round began, and only its own turn
  // takes them. The same holds for albums in an artist's Turns, so neither Draw here meets an
  // empty list.
  Tier::Artist& artist = tier.Artists[size_t(Draw(tier.Turns))];
  if (artist.Turns.empty()) {
    std::erase_if(artist.Alive, [&](int b) {
      Tier::Album& album = artist.Albums[size_t(b)];
      album.Listed = !album.Units.empty();
      return !album.Listed;
    });
    artist.Turns = artist.Alive;
  }
  Tier::Album& album = artist.Albums[size_t(Draw(artist.Turns))];
  --artist.Left;
  return Draw(album.Units);
}

int TFillPlan::DrawFrom(Tier& tier) {
  --tier.Left;
  if (!inputs_.Spread) return Draw(tier.Pool);
  return DrawSpread(tier);
}

void TFillPlan::Order(TFillUnit& unit) {
  if (!inputs_.WholeAlbums || unit.Items.size() < 2) return;
  // Files without a track number (0) sort first; equal tracks fall back to the file name, compared
  // case-sensitively.
  std::stable_sort(unit.Items.begin(), unit.Items.end(), [this](qsizetype x, qsizetype y) {
    const int trackX = ReadTags(x).Track;
    const int trackY = ReadTags(y).Track;
    if (trackX != trackY) return trackX < trackY;
    return NameOf(inputs_.Files[x]) < NameOf(inputs_.Files[y]);
  });
}

std::optional<TFillUnit> TFillPlan::Next() {
  // tier_ moves from 0 to 1 once and never back; startedOver_ stays false when nothing was placed
  // before.
  if (tier_ == 0 && tiers_[0].Left == 0) {
    tier_ = 1;
    startedOver_ = tiers_[1].Left > 0;
  }
  Tier& tier = tiers_[tier_];
  if (tier.Left == 0) return std::nullopt;
  const int unit = DrawFrom(tier);
  TFillUnit result;
  result.Items = units_[size_t(unit)].Items;
  for (const qsizetype i : result.Items) {
    result.Size += SizeOf(i);
    // Marks files drawn from earlier placements, so HistoryAfter can tell them apart from fresh
    // files placed in the same fill.
    if (tier_ == 1) newRound_[size_t(i)] = 1;
  }
  return result;
}

qint64 TFillPlan::SizeOf(qsizetype item) const {
  qint64& size = sizes_[size_t(item)];
  // The size is measured once and cached in the mutable sizes_; a negative result, or no Measure
  // at all, counts as 0.
  if (size < 0)
    size = inputs_.Measure ? std::max<qint64>(inputs_.Measure(inputs_.Files[item]), 0) : 0;
  return size;
}

QSet<QString> TFillPlan::HistoryAfter(const std::vector<qsizetype>& placed) const {
  // Before a restart the history only grows; after one, any tier-0 files placed earlier in this
  // fill are left out as well.
  QSet<QString> history = startedOver_ ? QSet<QString>() : inputs_.PlacedBefore;
  for (const qsizetype i : placed) {
    if (!startedOver_ || newRound_[size_t(i)]) history.insert(inputs_.Files[i]);
  }
  return history;
}

TCopyFill PlanCopyFill(TFillPlan& plan, qint64 budget, bool tight) {
  TCopyFill fill;
  // Drawing goes on while the fill is under budget, and also while the fill is empty, so a zero
  // budget still takes units of size 0. Example with budget 100 and units of 60, 50, 30: plain
  // takes 60 and stops with Dropped 50; tight takes 60, passes over 50, takes 30 for 90, and goes
  // on until the plan is empty.
  while (fill.Size < budget || fill.Items.empty()) {
    std::optional<TFillUnit> unit = plan.Next();
    if (!unit) break;
    if (fill.Size + unit->Size > budget) {
      if (tight) continue;
      fill.Dropped = unit->Size;
      break;
    }
    fill.Size += unit->Size;
    // Only taken units are put in order, so albums passed over cost no track reads.
    plan.Order(*unit);
    fill.Items.insert(fill.Items.end(), unit->Items.begin(), unit->Items.end());
  }
  return fill;
}

// ---- Output prediction ----

TOutputPredictor::TOutputPredictor(int formatIndex, int presetIndex, bool expandedView)
    : kbps_(PresetKbps(formatIndex, presetIndex, expandedView)) {}

double TOutputPredictor::Ratio() const {
  // The ratio is 1.0 until an output is recorded; after that it is real bytes over nominal
  // predictions, e.g. 9 MB real over 10 MB predicted gives 0.9.
  return predictedSum_ > 0 && actualSum_ > 0 ? double(actualSum_) / double(predictedSum_) : 1.0;
}

qint64 TOutputPredictor::Predict(double seconds) const {
  // kbit/s times 125 gives bytes per second: 200 seconds at 128 kbit/s predicts 3,200,000 bytes at
  // ratio 1.
  return qint64(seconds * kbps_ * 125.0 * Ratio());
}

void TOutputPredictor::Record(qint64 predicted, qint64 actual) {
  if (predicted <= 0 || actual <= 0) return;
  // Sums of the uncorrected predictions: the ratio is real over nominal.
  predictedSum_ += qint64(double(predicted) / Ratio());
  actualSum_ += actual;
}

TConversionFill::TConversionFill(TFillPlan& plan, bool tight, TOutputPredictor predictor,
                                 std::function<double(const QString&)> secondsOf)
    : plan_(plan), tight_(tight), predictor_(predictor), secondsOf_(std::move(secondsOf)) {}

TConversionFill::Step TConversionFill::Next(qint64 room, qint64 inFlight, Pick& pick) {
  // The rest of a unit goes out without checking room again, because the whole unit was checked
  // when it was taken.
  if (queueAt_ < queue_.size()) {
    pick = queue_[queueAt_++];
    return Step::Go;
  }
  for (;;) {
    if (held_.empty()) {
      const std::optional<TFillUnit> unit = plan_.Next();
      if (!unit) return Step::End;
      // Each length is read once, even when the unit waits.
      for (const qsizetype item : unit->Items)
        held_.push_back({item, tight_ && secondsOf_ ? secondsOf_(plan_.Files()[item]) : 0.0});
    }
    std::vector<Pick> picks;
    qint64 sum = 0;
    for (const auto& [item, seconds] : held_) {
      // Predictions are recomputed on every call, so a waiting unit is judged with the latest
      // ratio; plain fills predict 0 and never wait or pass a unit over.
      picks.push_back({item, tight_ ? predictor_.Predict(seconds) : 0});
      sum += picks.back().Predicted;
    }
    // Example: with room 10 MB and 4 MB in flight, a unit predicted at 12 MB waits; if a later
    // call brings room 9 MB with nothing in flight, the unit is dropped.
    if (tight_ && sum > room) {
      // The outputs in flight may yet end smaller or be dropped: wait for them.
      if (inFlight > 0 && sum <= room + inFlight) return Step::Wait;
      held_.clear();
      continue;
    }
    held_.clear();
    // The album's order, its predictions carried along.
    TFillUnit ordered;
    for (const Pick& each : picks) ordered.Items.push_back(each.Item);
    plan_.Order(ordered);
    // Order may reorder the items, so each prediction is matched back to its item.
    QHash<qsizetype, qint64> predictedOf;
    for (const Pick& each : picks) predictedOf.insert(each.Item, each.Predicted);
    picks.clear();
    for (const qsizetype item : ordered.Items) picks.push_back({item, predictedOf.value(item)});
    queue_ = std::move(picks);
    // The first pick is returned now, so the queue resumes at its second entry.
    queueAt_ = 1;
    pick = queue_.front();
    return Step::Go;
  }
}

void TConversionFill::Ended(const Pick& pick, bool placed, qint64 actualBytes) {
  if (placed) placed_.push_back(pick.Item);
  // The prediction enters the ratio even for dropped outputs, as long as their size is known.
  if (tight_) predictor_.Record(pick.Predicted, actualBytes);
}

QString FillSubfolder(qsizetype position, int perFolder) {
  if (perFolder <= 0) return {};
  // Numbering starts at 1 with at least three digits: with perFolder 50, positions 0..49 go to
  // "001" and position 120 to "003"; past 999 the name just grows.
  return QStringLiteral("%1").arg(position / perFolder + 1, 3, 10, QLatin1Char('0'));
}

// ---- History ----

namespace fill_history {
namespace {

QString CanonicalDestination(const QString& destination) {
  const QFileInfo info(destination);
  const QString canonical = info.canonicalFilePath();
  // A destination that does not exist has no canonical path, so its cleaned absolute path is used
  // instead, without resolving links.
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// One name a line: a line break or a percent sign in a name is written as %0A, %0D, %25.
QByteArray Line(const QString& text) {
  QByteArray bytes = text.toUtf8();
  // '%' is escaped first so the escapes added after it are not escaped again: "50%\n" becomes
  // "50%25%0A".
  bytes.replace('%', "%25").replace('\n', "%0A").replace('\r', "%0D");
  return bytes + '\n';
}

}  // namespace

QString FileFor(const QString& destination) {
  // The window's data folder; the command line shares it.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Vorlind/fill-history");
  // The hex SHA-1 of the canonical path gives one file per destination, with a name any file
  // system accepts.
  const QByteArray hash =
      QCryptographicHash::hash(CanonicalDestination(destination).toUtf8(), QCryptographicHash::Sha1)
          .toHex();
  return folder + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".txt");
}

QSet<QString> Load(const QString& destination) {
  QSet<QString> files;
  QFile file(FileFor(destination));
  if (!file.open(QIODevice::ReadOnly)) return files;
  // A trailing line break leaves an empty last line, which the loop below skips along with any
  // other empty line.
  const QList<QByteArray> lines = file.readAll().split('\n');
  // The first line names the destination: a file of another one (a hash collision) is ignored.
  const auto text = [](const QByteArray& line) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(line));
  };
  // A missing or unreadable file, an empty file, or a header naming another destination all give
  // an empty history.
  if (lines.isEmpty() || text(lines.front()) != CanonicalDestination(destination)) return files;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (!lines[i].isEmpty()) files.insert(text(lines[i]));
  }
  return files;
}

bool Save(const QString& destination, const QSet<QString>& files, QString* error) {
  const QString path = FileFor(destination);
  if (!QDir().mkpath(QFileInfo(path).path())) {
    if (error) *error = QStringLiteral("Can't create folder ") + QFileInfo(path).path();
    return false;
  }
  // Sorting makes the same set always write the same file.
  QStringList sorted(files.begin(), files.end());
  sorted.sort();
  // QSaveFile replaces the history only on commit, so a failed write leaves the old file in place.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  file.write(Line(CanonicalDestination(destination)));
  // An empty set writes only the header line, which Load reads back as no files.
  for (const QString& name : sorted) file.write(Line(name));
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

bool Forget(const QString& destination, QString* error) {
  QFile file(FileFor(destination));
  // A history that is already absent counts as forgotten.
  if (!file.exists() || file.remove()) return true;
  if (error) *error = file.errorString();
  return false;
}

}  // namespace fill_history

}  // namespace vorlind
