// Plans a 4,000 MB fill from 100,000 files (2,000 album folders of 50, 500 artists of 4 albums,
// sizes 1 to 10 MB) with every fill option on, against the plain fill. The tags come from memory
// here; TaglibRead times what one real read of a tagged MP3 costs, and the counters say how many
// reads a plan makes, so the two give the plan's cost on a real library.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <random>

#include "backends/taglib/taglib_tag_store.h"
#include "core/batch/fill_plan.h"

namespace {

using vorlind::TFillPlan;
using vorlind::TFillTags;

constexpr int kFolders = 2000;
constexpr int kPerFolder = 50;
constexpr qint64 kMB = 1048576;
constexpr qint64 kBudget = 4000 * kMB;

struct Library {
  QStringList Files;
  QStringList Sizes;  // as the scan leaves them: decimal text
  QHash<QString, TFillTags> Tags;
  QSet<QString> PlacedBefore;  // a history of 20,000 files
};

const Library& TheLibrary() {
  static const Library library = [] {
    Library lib;
    std::mt19937_64 random(1);
    std::uniform_int_distribution<qint64> size(kMB, 10 * kMB);
    for (int f = 0; f < kFolders; ++f) {
      const QString artist = QStringLiteral("Artist %1").arg(f / 4);
      const QString album = QStringLiteral("Album %1").arg(f);
      for (int t = 1; t <= kPerFolder; ++t) {
        const QString path = QStringLiteral("/music/all/%1/%2 track.mp3").arg(f).arg(t);
        lib.Files << path;
        lib.Sizes << QString::number(size(random));
        lib.Tags.insert(path, {artist, album, t});
        if (lib.Files.size() % 5 == 0) lib.PlacedBefore.insert(path);
      }
    }
    return lib;
  }();
  return library;
}

// What the run does: sizes from the scan's text, the plan, the copy list.
void Plan(benchmark::State& state, bool allOptions) {
  const Library& lib = TheLibrary();
  qint64 reads = 0;
  qint64 picked = 0;
  qint64 size = 0;
  for (auto _ : state) {
    TFillPlan::Inputs inputs;
    inputs.Files = lib.Files;
    inputs.Sizes.reserve(size_t(lib.Sizes.size()));
    for (const QString& text : lib.Sizes) inputs.Sizes.push_back(text.toLongLong());
    if (allOptions) {
      inputs.Spread = true;
      inputs.WholeAlbums = true;
      inputs.Tags = [&lib](const QString& path) { return lib.Tags.value(path); };
      inputs.PlacedBefore = lib.PlacedBefore;
    }
    std::mt19937_64 random(7);
    TFillPlan plan(std::move(inputs), random);
    const vorlind::TCopyFill fill = vorlind::PlanCopyFill(plan, kBudget, allOptions);
    QStringList list;
    for (const qsizetype item : fill.Items) list << plan.Files()[item];
    benchmark::DoNotOptimize(list);
    reads = plan.TagReads();
    picked = qint64(fill.Items.size());
    size = fill.Size;
  }
  state.counters["tag_reads"] = double(reads);
  state.counters["files"] = double(picked);
  state.counters["MB"] = double(size) / double(kMB);
}

void PlainFill(benchmark::State& state) { Plan(state, false); }
void EveryOption(benchmark::State& state) { Plan(state, true); }

// The plain fill as it was before the planner: picks out of the scan's own lists.
void PlainFillBefore(benchmark::State& state) {
  const Library& lib = TheLibrary();
  for (auto _ : state) {
    QStringList files = lib.Files;
    QStringList sizes = lib.Sizes;
    std::mt19937_64 random(7);
    QStringList list;
    qint64 total = 0;
    while (true) {
      std::uniform_int_distribution<qsizetype> pick(0, files.size() - 1);
      const qsizetype c = pick(random);
      total += sizes[c].toLongLong();
      list << files[c];
      files.swapItemsAt(c, files.size() - 1);
      files.removeLast();
      sizes.swapItemsAt(c, sizes.size() - 1);
      sizes.removeLast();
      if (files.isEmpty() || total >= kBudget) break;
    }
    if (total > kBudget) list.removeLast();
    benchmark::DoNotOptimize(list);
  }
}

// One real tag read of a small tagged MP3 (from the page cache: a cold disk adds its seek).
void TaglibRead(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tagged.mp3");
  const int status = QProcess::execute(
      "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=3", "-c:a", "libmp3lame",
                 "-metadata", "artist=Someone", "-metadata", "album=Something", "-metadata",
                 "track=3", path});
  if (status != 0) {
    state.SkipWithError("cannot make the MP3 with ffmpeg");
    return;
  }
  vorlind::TaglibTagStore store;
  for (auto _ : state) benchmark::DoNotOptimize(store.Read(path));
}

BENCHMARK(PlainFillBefore)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainFill)->Unit(benchmark::kMillisecond);
BENCHMARK(EveryOption)->Unit(benchmark::kMillisecond);
BENCHMARK(TaglibRead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
