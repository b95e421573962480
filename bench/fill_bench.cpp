// Plans a 4,000 MB fill from 100,000 files (2,000 album folders of 50, 500 artists of 4 albums,
// sizes 1 to 10 MB) with every fill option on, against the plain fill. The tags come from memory
// here; TaglibRead times what one real read of a tagged MP3 costs (everything: 0; the values the
// fill reads: 1), and the counters say how many reads a plan makes, so the two give the plan's cost
// on a real library. WholeCopyRun times whole copy-mode runs (scan, tags, plan, copy) of a 60 MB
// budget from 5,000 tagged MP3 files, plain (0), with every option (1), and with every option but
// the history (2).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <random>

#include "backends/ffmpeg/ffmpeg_audio_library.h"
#include "backends/system/desktop_session.h"
#include "backends/system/process_priority.h"
#include "backends/system/running_program.h"
#include "backends/taglib/taglib_tag_store.h"
#include "core/batch/fill_plan.h"
#include "core/batch/run_session.h"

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

bool MakeMp3(const QString& path, double seconds) {
  return QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                      QStringLiteral("sine=duration=%1").arg(seconds), "-c:a",
                                      "libmp3lame", "-metadata", "artist=Someone", "-metadata",
                                      "album=Something", "-metadata", "track=3", path}) == 0;
}

// One real tag read of a small tagged MP3 (from the page cache: a cold disk adds its seek).
void TaglibRead(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tagged.mp3");
  if (!MakeMp3(path, 3)) {
    state.SkipWithError("cannot make the MP3 with ffmpeg");
    return;
  }
  vorlind::TaglibTagStore store;
  for (auto _ : state) {
    benchmark::DoNotOptimize(state.range(0) == 0 ? store.Read(path) : store.ReadValues(path));
  }
}

class QuietView : public vorlind::RunView {
 public:
  void SetStatusText(const QString&) override {}
  void ShowMessage(const QString& text, const QString&, vorlind::MessageIcon) override {
    std::fprintf(stderr, "%s\n", qPrintable(text));
  }
  void OpenProgressWindow() override {}
  void CloseProgressWindow() override {}
  void SetProgressFileName(const QString&) override {}
  void SetFilePercent(int) override {}
  void SetOverallPercent(int) override {}
  int PrioritySliderPosition() const override { return 1; }
  bool ShutdownChecked() const override { return false; }
  void ProcessPendingEvents() override {}
};

// 5,000 MP3 files of 4 to 40 KB: 100 folders of 50, 25 artists of 4 albums, all tagged.
QString RealLibrary() {
  static QTemporaryDir dir;
  static const bool made = [] {
    const QString base = dir.filePath("base.mp3");
    if (!MakeMp3(base, 0.2)) return false;
    vorlind::TaglibTagStore store;
    std::mt19937_64 random(3);
    std::uniform_int_distribution<qint64> size(4000, 40000);
    for (int f = 0; f < 100; ++f) {
      const QString folder = dir.filePath(QStringLiteral("lib/%1").arg(f));
      QDir().mkpath(folder);
      for (int t = 1; t <= 50; ++t) {
        const QString path = folder + QStringLiteral("/%1 track.mp3").arg(t);
        QFile::copy(base, path);
        vorlind::TCommonTagsData tags;
        tags.Artist = QStringLiteral("Artist %1").arg(f / 4);
        tags.Album = QStringLiteral("Album %1").arg(f);
        tags.Track = QString::number(t);
        store.Write(path, tags);
        QFile file(path);
        file.resize(std::max(file.size(), size(random)));
      }
    }
    return true;
  }();
  return made ? dir.filePath("lib") : QString();
}

void WholeCopyRun(benchmark::State& state) {
  const QString library = RealLibrary();
  if (library.isEmpty()) {
    state.SkipWithError("cannot make the library");
    return;
  }
  const QString out = library + QStringLiteral("/../out");
  vorlind::FfmpegAudioLibrary audio;
  vorlind::TaglibTagStore store;
  vorlind::ProcessPriority processes;
  vorlind::DesktopSession system;
  QuietView view;
  vorlind::TRunSession session({audio, store, processes, system}, view, nullptr,
                               QCoreApplication::applicationDirPath() + QLatin1Char('/'),
                               vorlind::RunningProgramFileName());
  vorlind::TBatchInputs inputs;
  inputs.SourceEntries = {library};
  inputs.DestinationText = out;
  inputs.Options.FilePatterns = {"*.mp3"};
  inputs.Options.SizeText = "60";
  const bool every = state.range(0) >= 1;
  inputs.Options.FillTight = every;
  inputs.Options.Spread = every;
  inputs.Options.WholeAlbums = every;
  inputs.Options.NoRepeats = state.range(0) == 1;
  qint64 copied = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    session.Start(inputs);
    session.Wait();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    copied = session.LastSummary().CopiedBytes;
    vorlind::fill_history::Forget(out);
    QDir(out).removeRecursively();
  }
  state.counters["MB"] = double(copied) / double(kMB);
}

BENCHMARK(PlainFillBefore)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainFill)->Unit(benchmark::kMillisecond);
BENCHMARK(EveryOption)->Unit(benchmark::kMillisecond);
BENCHMARK(TaglibRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);  // Read, ReadValues
BENCHMARK(WholeCopyRun)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The history of the fills goes to a temporary data folder, never the user's.
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
