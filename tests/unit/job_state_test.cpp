/*
 * Tests TJobState::UpdateFreeSpace, which fills FreeSpace from DestinationDir, for an existing
 * folder, a folder not yet created, a relative path, paths that cannot be measured, and the
 * FreeSpaceProbe hook that replaces the measurement.
 */
#include "core/engine/job_state.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace vorlind {
namespace {

TEST(UpdateFreeSpace, MeasuresExistingAndNotYetCreatedFolders) {
  QTemporaryDir dir;
  TJobState state;
  state.DestinationDir = dir.path();
  state.UpdateFreeSpace();
  EXPECT_GT(state.FreeSpace, 0);

  const qint64 existing = state.FreeSpace;
  // Nothing is created here, yet the figure must land within 64 MiB of the one measured for the
  // existing temporary folder.
  state.DestinationDir = dir.path() + "/not/yet/there";
  state.UpdateFreeSpace();
  EXPECT_GT(state.FreeSpace, 0);
  // Same file system: the two figures differ only by what others wrote meanwhile.
  EXPECT_NEAR(static_cast<double>(state.FreeSpace), static_cast<double>(existing),
              64.0 * 1024 * 1024);
}

TEST(UpdateFreeSpace, GivesMinusOneWhenNothingCanBeMeasured) {
  QTemporaryDir dir;
  QFile file(dir.filePath("plain-file"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  TJobState state;
  // Both an empty path and a path that runs through a plain file must yield -1 rather than a size.
  for (const QString& path : {QString(), dir.filePath("plain-file/below")}) {
    state.DestinationDir = path;
    state.UpdateFreeSpace();
    EXPECT_EQ(state.FreeSpace, -1) << path.toStdString();
  }
}

TEST(UpdateFreeSpace, TakesRelativePathsFromTheCurrentFolder) {
  QTemporaryDir dir;
  const QString before = QDir::currentPath();
  QDir::setCurrent(dir.path());
  TJobState state;
  state.DestinationDir = "relative/out";
  state.UpdateFreeSpace();
  // The current folder is restored right after the measurement, before dir is deleted at the end
  // of the test.
  QDir::setCurrent(before);
  EXPECT_GT(state.FreeSpace, 0);
}

TEST(UpdateFreeSpace, UsesTheProbeSeam) {
  TJobState state;
  // With a probe set, even the default empty DestinationDir gives the probe's value, where the
  // test above got -1.
  state.FreeSpaceProbe = [](const QString&) { return qint64{5242879}; };
  state.UpdateFreeSpace();
  EXPECT_EQ(state.FreeSpace, 5242879);
}

}  // namespace
}  // namespace vorlind
