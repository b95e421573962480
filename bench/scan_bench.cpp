// The folder scan as a run does it (four patterns, every match handed to the owning thread,
// file information per match) against `find DIR -type f` over the same generated tree.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/batch/file_info.h"
#include "core/engine/job_state.h"
#include "core/sources/m_file_scan.h"

namespace {

// Folder count and files per folder also set the rates printed at the end, which divide by all
// 100,000 files, matching or not.
constexpr int kFolders = 2000;
constexpr int kFilesPerFolder = 50;  // 100,000 files in all
// The four patterns of "All Known Media Files." and two kinds that do not match.
const char* const kExtensions[] = {".aac", ".m4a", ".ogg", ".wav", ".mp3", ".jpg"};

// Shared by main and both benchmarks: main fills gRoot and builds the tree before any benchmark
// runs, and reads the gBest values after they finish.
QString gRoot;
qint64 gMatches = 0;
// Best times start at the largest double, so the first run's time always replaces them through
// std::min.
double gBestScan = std::numeric_limits<double>::max();
double gBestFind = std::numeric_limits<double>::max();

// 40 folders of 49 subfolders each, plus the 40 themselves: 2,000 folders with 50 files each.
void MakeTree(const QString& root) {
  // Each pass makes one top folder and up to 49 subfolders, and the guard on made stops the last
  // pass at exactly kFolders: 40 passes of 50 folders give 2,000. The extension cycles with i % 6,
  // so of a folder's 50 empty files .aac and .m4a get 9 each and .ogg and .wav 8 each, and the
  // four patterns match 34 per folder, 68,000 in all.
  int made = 0;
  for (int top = 0; made < kFolders; ++top) {
    const QString topFolder = root + QStringLiteral("/artist%1").arg(top);
    QStringList folders{topFolder};
    for (int sub = 0; sub < 49 && made + static_cast<int>(folders.size()) < kFolders; ++sub)
      folders << topFolder + QStringLiteral("/album%1").arg(sub);
    for (const QString& folder : folders) {
      QDir().mkpath(folder);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        QFile file(folder + QStringLiteral("/track%1").arg(i) + kExtensions[i % 6]);
        file.open(QIODevice::WriteOnly);
      }
      ++made;
    }
  }
}

void BM_ScanAllKnownMediaFiles(benchmark::State& state) {
  for (auto _ : state) {
    vorlind::TJobState job;
    // Each iteration starts from a fresh job with empty found lists, so matches do not pile up
    // across iterations.
    job.FoundFiles.emplace();
    job.FoundSizes.emplace();
    QString status;
    vorlind::TmFileScan scan;
    scan.Paths = {gRoot};
    scan.Filters = {"*.aac", "*.m4a", "*.ogg", "*.wav"};
    // The scan reports through callbacks, and OnReady quits this loop, so loop.exec() returns only
    // once the scan is done; both callbacks are set before Start.
    QEventLoop loop;
    // The per-match work is inside the timed span, as it is in a real run.
    scan.OnFileFound = [&](QObject*, const QString& name) {
      status = vorlind::ScanningFolderText(name);
      vorlind::AppendFoundFile(job, name);
    };
    qint64 found = 0;
    scan.OnReady = [&](QObject*, bool, const QStringList& result) {
      found = result.size();
      loop.quit();
    };
    QElapsedTimer timer;
    timer.start();
    scan.Start();
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    gBestScan = std::min(gBestScan, seconds);
    gMatches = found;
    benchmark::DoNotOptimize(status);
  }
  // The counter shows the match count of the last iteration.
  state.counters["matches"] = static_cast<double>(gMatches);
}

void BM_FindTypeF(benchmark::State& state) {
  for (auto _ : state) {
    QProcess find;
    // Output goes to the null device, so the pipe never fills and reading it is not part of the
    // time.
    find.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    find.start("find", {gRoot, "-type", "f"});
    find.waitForFinished(-1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    gBestFind = std::min(gBestFind, seconds);
  }
}

// With manual time, only the values passed to SetIterationTime are reported.
BENCHMARK(BM_FindTypeF)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanAllKnownMediaFiles)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  gRoot = dir.path();
  std::printf("Generating %d files in %d folders under %s ...\n", kFolders * kFilesPerFolder,
              kFolders, qPrintable(gRoot));
  MakeTree(gRoot);
  QProcess::execute("find", {gRoot, "-type", "f", "-newer", gRoot + "/nothing"});  // warm the cache

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double files = kFolders * kFilesPerFolder;
  std::printf("\nfind -type f:  %.3f s  %.0f files/s\n", gBestFind, files / gBestFind);
  std::printf(
      "scan (4 patterns, %lld matches handed over, file info each):  %.3f s  %.0f files/s"
      "  (%.0f matches/s)\n",
      static_cast<long long>(gMatches), gBestScan, files / gBestScan, double(gMatches) / gBestScan);
  // Both figures are the best of their runs, so the ratio compares the fastest scan with the
  // fastest find.
  std::printf("ratio scan/find: %.1f (target: at most 10)\n", gBestScan / gBestFind);
  return 0;
}
