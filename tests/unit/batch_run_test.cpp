/*
 * Unit tests of TBatchRun over the fake engine: the Rig fixture starts a batch, feeds it the files
 * of its source folder as the scanner would, and lets it run to the end. Sparse files give each
 * input a size for copy budgets at no disk cost, and FakeAudio lengths set each conversion's
 * decoded and output bytes. The tests cover refusals and their messages, the scanner request,
 * seeded random copy picks, ordered and shuffled conversion, folder filling, cancel and shutdown.
 */
#include "core/batch/batch_run.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/batch/file_types.h"
#include "support/fakes.h"

namespace vorlind {
namespace {

using test::FakeAudio;
using test::FakeProcesses;
using test::FakeSystem;
using test::FakeTags;
using test::RecordingView;

// Size budgets count in these units: "20" means 20 × 1048576 = 20971520 bytes, the figure the
// free-space cases hinge on.
constexpr qint64 kMB = 1048576;

// A file of the given size that takes no room (sparse).
QString Sparse(const QString& path, qint64 size) {
  // EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that returns a
  // value; the path is returned even when a step failed.
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  EXPECT_TRUE(file.resize(size));
  return path;
}

// The batch's copier only records each list it is handed, so copy-mode tests see the picks without
// any copying.
struct Rig : test::FakeEngine {
  QList<QStringList> copies;
  TBatchRun batch{
      job, converter, audio, system, view, [this](const QStringList& files, const QString&) {
        copies << files;
        return CopyResult{files, {}, false};
      }};
  TBatchInputs inputs;

  Rig() {
    inputs.DestinationText = out;
    inputs.SourceEntries = {src};
    // A fixed seed makes the random picks repeatable, which SameSeedSamePicks relies on.
    batch.SetSeed(7);
  }
  // Start, hand every file of src to the found-file handler as the scanner would, then run.
  void Run() {
    auto request = batch.Start(inputs);
    ASSERT_TRUE(request.has_value());
    QStringList found;
    // Files are found in name order, so ordered runs see a known sequence.
    for (const QString& name : QDir(src).entryList(QDir::Files, QDir::Name)) {
      found << src + "/" + name;
      batch.FileFound(found.last());
    }
    // Ready gets the same list that went one by one to FileFound.
    batch.Ready(found);
  }
};

TEST(BatchStart, RefusesInOrderWithTheirMessages) {
  struct Case {
    QStringList sources;
    QString destination;
    bool shuffle;
    QString size;
    qint64 free;
    const char* message;
  };
  // Free space 20971519 is one byte under 20 × kMB and fails while 20971520 passes; -1 from the
  // probe also counts as too little. "/proc/version/out" lies under a regular file, so it cannot
  // be a folder. The fourth case shows the destination check winning over an empty size and zero
  // free space, and the fifth the size check winning over free space.
  const Case cases[] = {
      {{}, "", true, "20", 1 << 30, "Please|Specify source folder with music!"},
      {{"/x"}, "", true, "20", 1 << 30, "Please|Select destination folder!"},
      {{"/x"}, "  Select folder.", true, "20", 1 << 30, "Please|Select destination folder!"},
      {{"/x"}, "\tSelect folder. ", false, "", 0, "Please|Select destination folder!"},
      {{"/x"}, "/out", true, "", 1 << 30, "Please|Specify required output size!"},
      {{"/x"},
       "/proc/version/out",
       false,
       "",
       1 << 30,
       "Error!|The destination is not a folder: /proc/version/out"},
      {{"/x"}, "/out", true, "20", 20971519, "Error!|Not enough free space on target drive!"},
      {{"/x"}, "/out", true, "20", -1, "Error!|Not enough free space on target drive!"},
      {{"/x"},
       "/out",
       true,
       "99999999999",
       1 << 30,
       "Error!|'99999999999' is not a valid whole number."},
      {{"/x"}, "/out", true, "20", 20971520, nullptr},
      {{"/x"}, "/out", false, "", 0, nullptr},
  };
  for (const Case& c : cases) {
    Rig rig;
    // Cancelled is set beforehand so the test sees Start clear it, whether it refuses or not.
    rig.job.Cancelled = true;
    // Each case's free figure comes from the probe instead of the real disk.
    rig.job.FreeSpaceProbe = [free = c.free](const QString&) { return free; };
    rig.inputs.SourceEntries = c.sources;
    rig.inputs.DestinationText = c.destination;
    rig.inputs.Options.Shuffle = c.shuffle;
    rig.inputs.Options.SizeText = c.size;
    const bool started = rig.batch.Start(rig.inputs).has_value();
    EXPECT_FALSE(rig.job.Cancelled);
    if (c.message) {
      EXPECT_FALSE(started);
      EXPECT_EQ(rig.view.Messages, QStringList{c.message});
      EXPECT_FALSE(rig.job.FoundFiles.has_value());
    } else {
      EXPECT_TRUE(started) << c.destination.toStdString();
      EXPECT_TRUE(rig.view.Messages.isEmpty());
      EXPECT_TRUE(rig.job.FoundFiles.has_value());
      // Only shuffled runs have a size target; an unshuffled run starts with an empty size.
      if (c.shuffle) {
        EXPECT_EQ(rig.job.TargetTotal, 20971520);
      }
    }
  }
}

TEST(BatchStart, GivesTheScannerOnlyExistingFoldersAndTheChosenPatterns) {
  Rig rig;
  QDir().mkpath(rig.src);
  const QString file = Sparse(rig.dir.path() + "/single.mp3", 10);
  // A folder, a single file and a missing path: only the existing folder is handed to the scanner.
  rig.inputs.SourceEntries = {rig.src, file, rig.dir.path() + "/gone"};
  // Index 2 selects "*.ogg" and index 4 the four patterns below; the same batch is started again
  // with changed inputs.
  rig.inputs.Options.FileTypesIndex = 2;
  auto request = rig.batch.Start(rig.inputs);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->Paths, QStringList{rig.src});
  EXPECT_EQ(request->Filters, QStringList{"*.ogg"});
  EXPECT_TRUE(request->SubDirs);
  rig.inputs.Options.FileTypesIndex = 4;
  EXPECT_EQ(rig.batch.Start(rig.inputs)->Filters,
            QStringList({"*.aac", "*.m4a", "*.ogg", "*.wav"}));
  rig.inputs.Options.FileTypesIndex = kTypesAllAudio;
  EXPECT_EQ(rig.batch.Start(rig.inputs)->Filters, FileTypePatterns(kTypesAllAudio));
  rig.inputs.Options.FilePatterns = {"*.ape", "*.wv"};  // the command line's own list wins
  EXPECT_EQ(rig.batch.Start(rig.inputs)->Filters, QStringList({"*.ape", "*.wv"}));
}

TEST(CopyMode, PicksAtRandomUpToTheBudgetAndDropsTheCrossingPick) {
  struct Case {
    const char* name;
    std::vector<qint64> sizes;
    int budgetMB;
    int copied;
    qint64 total;
  };
  // Picks stop once the running total reaches the budget, and a pick that passes it is dropped but
  // still counted in OutputTotal: 8 + 8 + 8 = 24 MB crosses 20, so two files are copied and the
  // total is 24 MB. Two 10 MB files reach 20 exactly and stop there; a lone 30 MB file copies
  // nothing.
  const Case cases[] = {
      {"8 MB files against 20 MB", {8 * kMB, 8 * kMB, 8 * kMB, 8 * kMB, 8 * kMB}, 20, 2, 24 * kMB},
      {"exact fit", {10 * kMB, 10 * kMB, 10 * kMB}, 20, 2, 20 * kMB},
      {"one file over the budget", {30 * kMB}, 20, 0, 30 * kMB},
      {"running out", {1 * kMB, 2 * kMB, 3 * kMB}, 20, 3, 6 * kMB},
      {"two 15 MB files", {15 * kMB, 15 * kMB}, 20, 1, 30 * kMB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    for (size_t i = 0; i < c.sizes.size(); ++i)
      Sparse(rig.src + QStringLiteral("/f%1.wav").arg(i), c.sizes[i]);
    rig.inputs.Options.SizeText = QString::number(c.budgetMB);
    rig.Run();
    EXPECT_EQ(rig.job.OutputTotal, c.total);
    if (c.copied == 0) {
      EXPECT_TRUE(rig.copies.isEmpty());
      // Stays on the status line: "Ready" does not replace it.
      EXPECT_EQ(rig.view.Statuses.last(), "No file fits in the size budget.");
    } else {
      ASSERT_EQ(rig.copies.size(), 1);
      EXPECT_EQ(rig.copies[0].size(), c.copied);
      // removeDuplicates returning 0 shows no file was picked twice.
      EXPECT_EQ(rig.copies[0].removeDuplicates(), 0);
      EXPECT_TRUE(rig.view.Statuses.contains("Copying files to destination folder..."));
    }
    // Copy mode opens no progress window and releases the found and copy lists when done.
    EXPECT_EQ(rig.view.Opened, 0);
    EXPECT_FALSE(rig.job.FoundFiles.has_value());
    EXPECT_TRUE(rig.job.CopyList.isEmpty());
  }
}

TEST(CopyMode, SameSeedSamePicks) {
  QList<QStringList> picks;
  for (int run = 0; run < 2; ++run) {
    Rig rig;
    for (int i = 0; i < 20; ++i)
      Sparse(rig.src + QStringLiteral("/f%1.wav").arg(i, 2, 10, QChar('0')), 3 * kMB);
    rig.Run();
    ASSERT_EQ(rig.copies.size(), 1);
    QStringList names;
    // Names are compared, not full paths, since each rig has its own temporary folder.
    for (const QString& p : rig.copies[0]) names << QFileInfo(p).fileName();
    picks << names;
  }
  EXPECT_EQ(picks[0], picks[1]);
  EXPECT_EQ(picks[0].size(), 6);
}

TEST(CopyMode, CopiesThroughTheCopierAndReportsWhatVanished) {
  Rig rig;
  // With no copier function passed the files are really copied, as the listing of out below shows.
  TBatchRun batch{rig.job, rig.converter, rig.audio, rig.system, rig.view, nullptr};
  batch.SetSeed(1);
  for (int i = 0; i < 3; ++i) Sparse(rig.src + QStringLiteral("/f%1.wav").arg(i), 1000);
  auto request = batch.Start(rig.inputs);
  ASSERT_TRUE(request);
  for (int i = 0; i < 3; ++i) batch.FileFound(rig.src + QStringLiteral("/f%1.wav").arg(i));
  QFile::remove(rig.src + "/f1.wav");  // gone between scan and copy
  // The list given to Ready is not what gets copied: the picks come from the files passed to
  // FileFound.
  batch.Ready({"x"});
  EXPECT_EQ(batch.LastSummary().Copied, 2);
  EXPECT_EQ(QDir(rig.out).entryList(QDir::Files), QStringList({"f0.wav", "f2.wav"}));
  ASSERT_EQ(batch.LastSummary().CopyFailures.size(), 1);
  // Each failure starts with the source path and ": ", followed by the reason.
  EXPECT_TRUE(batch.LastSummary().CopyFailures[0].startsWith(rig.src + "/f1.wav: "));
  ASSERT_EQ(rig.view.Messages.size(), 1);
  EXPECT_TRUE(rig.view.Messages[0].startsWith("Error!|These files could not be copied:"));
}

TEST(BatchReady, NothingFoundIsAnErrorAndReleasesTheLists) {
  Rig rig;
  QDir().mkpath(rig.src);
  // Run still calls Ready with an empty list, which is what brings the error.
  rig.Run();
  EXPECT_EQ(rig.view.Messages,
            QStringList{"Error!|There are no any audio file in mentioned source folder(s)."});
  EXPECT_FALSE(rig.job.FoundFiles.has_value());
  EXPECT_FALSE(rig.job.FoundSizes.has_value());
  EXPECT_TRUE(rig.batch.LastSummary().NothingFound);
}

TEST(OrderedMode, ConvertsEveryFileInOrderWithItsStatusTexts) {
  Rig rig;
  rig.inputs.Options.Convert = true;
  rig.inputs.Options.Shuffle = false;
  QStringList names;
  for (int i = 0; i < 12; ++i) {
    const QString path =
        Sparse(rig.src + QStringLiteral("/t%1.ogg").arg(i, 2, 10, QChar('0')), 100);
    // Each file decodes to 20000 bytes, which also makes up the ordered run's target.
    rig.audio.Lengths[path] = 20000;
    // Each caption is the file name followed by seven spaces.
    names << QStringLiteral("t%1.ogg       ").arg(i, 2, 10, QChar('0'));
  }
  // A file entry outside the type filter still takes part, after the folder's files.
  const QString extra = Sparse(rig.dir.path() + "/extra.flac", 100);
  rig.audio.Lengths[extra] = 20000;
  rig.inputs.SourceEntries << extra;
  names << "extra.flac       ";
  rig.Run();
  EXPECT_EQ(rig.view.FileNames, names);
  EXPECT_TRUE(rig.view.Statuses.contains("   Files to convert: 13   Files converted: 3"));
  // An ordered run's target is the decoded length of every file: 13 × 20000.
  EXPECT_EQ(rig.job.TargetTotal, 13 * 20000);
  EXPECT_EQ(rig.job.DecodedTotal, 13 * 20000);
  EXPECT_EQ(rig.view.OverallPercents.back(), 100);
  EXPECT_EQ(rig.batch.LastSummary().Converted, 13);
  EXPECT_EQ(QDir(rig.out).entryList(QDir::Files).size(), 13);
  EXPECT_EQ(rig.view.Opened, 1);
  // EXPECT_GE because the window may be closed more than once as the run ends.
  EXPECT_GE(rig.view.Closed, 1);
  EXPECT_EQ(rig.view.Statuses.last(), "Ready");
  EXPECT_EQ(rig.system.Shutdowns, 0);
}

TEST(ConvertingMode, FewerThanTenFilesRunInOrderEvenWhenShuffled) {
  // Nine files fall under ten and force ordered mode, firing OnOrderedModeForced and clearing
  // Shuffle; ten keep shuffled mode.
  for (int count : {9, 10}) {
    Rig rig;
    rig.inputs.Options.Convert = true;
    rig.inputs.Options.Shuffle = true;
    rig.inputs.Options.SizeText = "1";
    bool forced = false;
    rig.batch.OnOrderedModeForced = [&] { forced = true; };
    for (int i = 0; i < count; ++i) {
      const QString path = Sparse(rig.src + QStringLiteral("/t%1.ogg").arg(i), 100);
      rig.audio.Lengths[path] = 200000;  // each output is 100,000 bytes
    }
    rig.Run();
    EXPECT_EQ(forced, count == 9);
    EXPECT_EQ(rig.batch.Options().Shuffle, count != 9);
    if (count == 9) {
      EXPECT_EQ(rig.batch.LastSummary().Converted, 9);
      QStringList sorted = rig.view.FileNames;
      sorted.sort();
      // Ordered mode shows files in name order, so the captions are already sorted.
      EXPECT_EQ(rig.view.FileNames, sorted);
    } else {
      // 1 MB budget, 100,000-byte outputs: the eleventh would be needed; ten files run out first.
      EXPECT_EQ(rig.batch.LastSummary().Converted, 10);
      // The shuffled status text counts only converted files, with no total to convert.
      EXPECT_TRUE(rig.view.Statuses.contains("   Files converted: 9"));
    }
  }
}

TEST(ShuffledMode, StopsOnceTheOutputsFillTheBudget) {
  Rig rig;
  rig.inputs.Options.Convert = true;
  rig.inputs.Options.Shuffle = true;
  rig.inputs.Options.SizeText = "1";
  for (int i = 0; i < 30; ++i) {
    const QString path = Sparse(rig.src + QStringLiteral("/t%1.ogg").arg(i), 100);
    rig.audio.Lengths[path] = 500000;  // 250,000-byte outputs
  }
  rig.Run();
  // 4 × 250,000 < 1,048,576 ≤ 5 × 250,000: the fifth crosses the budget and stays.
  EXPECT_EQ(rig.batch.LastSummary().Converted, 5);
  EXPECT_EQ(QDir(rig.out).entryList(QDir::Files).size(), 5);
}

TEST(ShuffledMode, FillOptionsKeepTheBudgetAndNumberTheFolders) {
  // Outputs of 5,000 to 300,000 bytes; the prediction learns the fake encoder's ratio.
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    Rig rig;
    rig.inputs.Options.Convert = true;
    rig.inputs.Options.Shuffle = true;
    rig.inputs.Options.SizeText = "1";
    // With Jobs = 2 only the at-most-four limit is checked; the full-folder check for every folder
    // but the last holds for Jobs = 1.
    rig.inputs.Options.Jobs = jobs;
    rig.inputs.Options.FillTight = true;
    rig.inputs.Options.MaxPerFolder = 4;
    for (int i = 0; i < 60; ++i) {
      const QString path =
          Sparse(rig.src + QStringLiteral("/t%1.ogg").arg(i, 2, 10, QChar('0')), 100);
      // Decoded lengths cycle from 10,000 to 580,000 bytes in steps of 30,000, so files 0, 20 and
      // 40 share a length.
      rig.audio.Lengths[path] = 10000 + qint64(i % 20) * 30000;
    }
    rig.Run();
    qint64 total = 0;
    int files = 0;
    const QStringList folders = QDir(rig.out).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (qsizetype f = 0; f < folders.size(); ++f) {
      // Folders are numbered from 001 in three digits: f = 0 is "001".
      EXPECT_EQ(folders[f], QStringLiteral("%1").arg(f + 1, 3, 10, QChar('0')));
      const QFileInfoList outputs = QDir(rig.out + "/" + folders[f]).entryInfoList(QDir::Files);
      EXPECT_LE(outputs.size(), 4);
      if (jobs == 1 && f + 1 < folders.size()) {
        EXPECT_EQ(outputs.size(), 4);
      }
      for (const QFileInfo& output : outputs) total += output.size();
      files += int(outputs.size());
    }
    EXPECT_EQ(files, rig.batch.LastSummary().Converted);
    // FillTight must land between 97% and 100% of the 1 MB budget: 1,017,118 to 1,048,576 bytes.
    EXPECT_LE(total, kMB);
    EXPECT_GE(total, kMB * 97 / 100);
    // With MaxPerFolder set, no output lands directly in out.
    EXPECT_TRUE(QDir(rig.out).entryList(QDir::Files).isEmpty());
  }
}

TEST(ConvertingMode, CancelStopsTheRunAndShutdownFollowsTheBox) {
  for (bool shutdownTicked : {false, true}) {
    Rig rig;
    rig.inputs.Options.Convert = true;
    rig.inputs.Options.Shuffle = false;
    rig.view.Shutdown = shutdownTicked;
    for (int i = 0; i < 4; ++i) {
      const QString path = Sparse(rig.src + QStringLiteral("/t%1.ogg").arg(i), 100);
      rig.audio.Lengths[path] = 100000;
    }
    // The hook cancels on the 15th event round, during the second file: two captions are shown and
    // only the first file is finished.
    rig.view.OnEvents = [&] {
      if (rig.view.EventRounds == 15) rig.job.Cancelled = true;
    };
    rig.Run();
    EXPECT_EQ(rig.view.FileNames.size(), 2);
    EXPECT_EQ(rig.batch.LastSummary().Converted, 1);
    EXPECT_EQ(QDir(rig.out).entryList(QDir::Files).size(), 1);
    // Cancel unticks the box in the window; a box still ticked (window closed) shuts down.
    EXPECT_EQ(rig.system.Shutdowns, shutdownTicked ? 1 : 0);
    // Even a cancelled run ends with "Ready" on the status line.
    EXPECT_EQ(rig.view.Statuses.last(), "Ready");
    EXPECT_FALSE(rig.job.FoundFiles.has_value());
  }
}

}  // namespace
}  // namespace vorlind
