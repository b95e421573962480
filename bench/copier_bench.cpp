// Copies 4,000 small files that share one name (each from its own folder, as "01 Track.mp3" from
// 4,000 album folders) into one folder, against 4,000 files with distinct names. The copies
// named alike are numbered "name - Copy (n).ext", so both should take about the same time.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "backends/system/desktop_session.h"
#include "core/batch/copier.h"

namespace {

constexpr int kFiles = 4000;
constexpr int kFileSize = 1024;

QString gRoot;
QStringList gSameName;
QStringList gDistinct;
double gBestSame = std::numeric_limits<double>::max();
double gBestDistinct = std::numeric_limits<double>::max();

void MakeFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(QByteArray(kFileSize, 'a'));
}

void MakeSources(const QString& root) {
  for (int i = 0; i < kFiles; ++i) {
    gSameName << root + QStringLiteral("/same/album%1/01 Track.mp3").arg(i);
    MakeFile(gSameName.back());
    gDistinct << root + QStringLiteral("/distinct/%1 Track.mp3").arg(i, 4, 10, QLatin1Char('0'));
    MakeFile(gDistinct.back());
  }
}

// Each run copies into a fresh folder; only the copy itself is timed.
void CopyAll(benchmark::State& state, const QStringList& sources, double& best) {
  int run = 0;
  for (auto _ : state) {
    const QString out = gRoot + QStringLiteral("/out%1").arg(run++);
    vorlind::DesktopSession system;
    vorlind::Copier copier(system);
    QElapsedTimer timer;
    timer.start();
    const vorlind::CopyResult result = copier.Copy(sources, out);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
    QDir(out).removeRecursively();
    if (result.Copied.size() != kFiles) {
      state.SkipWithError("not every file was copied");
      break;
    }
  }
}

void BM_CopySameName(benchmark::State& state) { CopyAll(state, gSameName, gBestSame); }
void BM_CopyDistinctNames(benchmark::State& state) { CopyAll(state, gDistinct, gBestDistinct); }

BENCHMARK(BM_CopyDistinctNames)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySameName)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  gRoot = dir.path();
  std::printf("Generating 2 x %d files of %d bytes under %s ...\n", kFiles, kFileSize,
              qPrintable(gRoot));
  MakeSources(gRoot);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\ndistinct names:  %.3f s  %.0f files/s\n", gBestDistinct, kFiles / gBestDistinct);
  std::printf("same name:       %.3f s  %.0f files/s\n", gBestSame, kFiles / gBestSame);
  std::printf("ratio same/distinct: %.2f\n", gBestSame / gBestDistinct);
  return 0;
}
