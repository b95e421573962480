// Whole runs on real audio: the folder scanner, the conversion through FFmpeg and the encoders,
// the copier and the shutdown command. The mode arithmetic is covered with fakes in unit/.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "backends/ffmpeg/ffmpeg_audio_library.h"
#include "backends/system/desktop_session.h"
#include "backends/system/process_priority.h"
#include "backends/system/running_program.h"
#include "backends/taglib/taglib_tag_store.h"
#include "core/batch/run_session.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/scoped_env.h"
#include "support/tree_listing.h"

namespace vorlind {
namespace {

using test::FilesUnder;
using test::WorkFilesUnder;

// 176400 bytes per second of 44100 Hz 16-bit stereo; every duration below is derived from it.
constexpr double kBytesPerSecond = 44100.0 * 2 * 2;

QTemporaryDir& Fixtures() {
  // A static folder, shared by all tests and kept until the program ends, so each fixture is made
  // only once.
  static QTemporaryDir dir;
  return dir;
}

// A short tone of the given type, made once and copied for every use.
QString Fixture(const QString& extension, double seconds) {
  // The name holds both length and type, so every distinct tone gets its own file; for example,
  // 1.5 s of WAV is "tone1.5.wav".
  const QString path = Fixtures().filePath(QStringLiteral("tone%1.%2").arg(seconds).arg(extension));
  if (!QFile::exists(path)) {
    // The codec is picked from the extension; any extension not listed, such as wav, gets 16-bit
    // PCM.
    const QStringList codec = extension == "ogg"    ? QStringList{"-c:a", "libvorbis"}
                              : extension == "flac" ? QStringList{"-c:a", "flac"}
                              : extension == "m4a"  ? QStringList{"-c:a", "aac"}
                                                    : QStringList{"-c:a", "pcm_s16le"};
    // EXPECT rather than ASSERT, because gtest's ASSERT can only be used in functions that return
    // void.
    EXPECT_TRUE(test::MakeTone(path, seconds, codec));
  }
  return path;
}

double DecodedSeconds(const QString& path) {
  const qint64 bytes = test::DecodedBytes(path);
  return bytes < 0 ? -1 : double(bytes) / kBytesPerSecond;
}

// The real backends around one batch run, started and driven by the real scanner.
struct Rig {
  QTemporaryDir dir;
  // Members are set up in declaration order: dir before the paths built from it, shutdownCommand
  // before the ScopedEnv that points at it, and the backends before batch, which takes them.
  QString src = dir.filePath("src");
  QString out = dir.filePath("out");
  QString powerFlag = dir.filePath("powered-off");
  QByteArray shutdownCommand = "touch " + powerFlag.toUtf8();
  // The shutdown command only creates powerFlag, so a run that would power off the machine leaves
  // a file behind instead.
  test::ScopedEnv shutdownEnv{"VORLIND_SHUTDOWN_COMMAND", &shutdownCommand};
  FfmpegAudioLibrary audio;
  TaglibTagStore store;
  ProcessPriority processes;
  DesktopSession system;
  test::RecordingView view;
  TRunSession batch{{audio, store, processes, system},
                    view,
                    nullptr,
                    test::ProgramFolder(),
                    RunningProgramFileName()};
  TJobState& job = batch.Job();
  TBatchInputs inputs;
  QStringList found;                               // in the order the scanner handed them over
  std::function<void(const QString&)> AfterFound;  // acts between scan and run

  Rig() {
    inputs.DestinationText = out;
    inputs.SourceEntries = {src};
    inputs.Options.Convert = true;
    inputs.Options.FormatIndex = kFormatMp3;
    batch.SetSeed(11);
    // Records every path the scanner hands over, in order, and then lets a test act on it before
    // the run gets to that file.
    batch.OnFileFound = [this](const QString& path) {
      found << path;
      if (AfterFound) AfterFound(path);
    };
    QDir().mkpath(src);
  }
  ~Rig() {
    // Every test ends with no work file anywhere under the rig's folder and the found-files list
    // cleared from the job.
    EXPECT_EQ(WorkFilesUnder(dir.path()), QStringList());
    EXPECT_FALSE(job.FoundFiles.has_value());
  }

  QString Add(const QString& relative, const QString& extension, double seconds = 0.5) {
    const QString path = src + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(QFile::copy(Fixture(extension, seconds), path));
    return path;
  }

  // The session the programs run: checks, the scan on its worker, then the run.
  void Run() {
    ASSERT_TRUE(batch.Start(inputs));
    batch.Wait();
  }
  bool PoweredOff() const { return QFile::exists(powerFlag); }
};

QStringList Captions(const QStringList& paths) {
  QStringList captions;
  // A caption is the file name followed by seven blanks, matching what the view records.
  for (const QString& path : paths) captions << QFileInfo(path).fileName() + "       ";
  return captions;
}

TEST(BatchOnRealAudio, FewerThanTenFilesAreConvertedInOrderDespiteShuffle) {
  Rig rig;
  for (int i = 0; i < 9; ++i) rig.Add(QStringLiteral("t%1.ogg").arg(i), "ogg");
  rig.inputs.Options.Shuffle = true;
  rig.inputs.Options.SizeText = "1";
  rig.view.Shutdown = true;
  rig.Run();
  // With only nine files the session turns Shuffle off, so the captions follow the scan order
  // exactly.
  EXPECT_FALSE(rig.batch.Options().Shuffle);
  ASSERT_EQ(rig.found.size(), 9);
  EXPECT_EQ(rig.view.FileNames, Captions(rig.found));
  // This status was shown while the last file was still being converted; the summary below counts
  // all 9.
  EXPECT_TRUE(rig.view.Statuses.contains("   Files to convert: 9   Files converted: 8"));
  EXPECT_EQ(rig.batch.LastSummary().Converted, 9);
  EXPECT_EQ(rig.view.Messages, QStringList());
  const QStringList outputs = FilesUnder(rig.out);
  ASSERT_EQ(outputs.size(), 9);
  for (const QString& name : outputs) EXPECT_NEAR(DecodedSeconds(rig.out + "/" + name), 0.5, 0.1);
  // The length pass measured every file (Vorbis decodes a few priming samples short of the
  // container's length); the run decoded all of it.
  EXPECT_NEAR(double(rig.job.TargetTotal) / kBytesPerSecond, 9 * 0.5, 0.01);
  EXPECT_NEAR(double(rig.job.DecodedTotal) / kBytesPerSecond, 9 * 0.5, 0.05);
  EXPECT_GE(rig.view.OverallPercents.back(), 99);
  // view.Shutdown was ticked, so the finished run ran the shutdown command and created powerFlag.
  EXPECT_TRUE(rig.PoweredOff());
}

TEST(BatchOnRealAudio, TenFilesAreShuffledUntilTheOutputsPassTheBudget) {
  Rig rig;
  // Ten 1.5 s WAV files, each with 1.5 × 176400 = 264600 bytes of samples after a 44-byte header.
  for (int i = 0; i < 10; ++i) rig.Add(QStringLiteral("t%1.wav").arg(i), "wav", 1.5);
  rig.inputs.Options.Shuffle = true;
  rig.inputs.Options.SizeText = "1";
  rig.inputs.Options.FormatIndex = kFormatWav;
  rig.Run();
  EXPECT_TRUE(rig.batch.Options().Shuffle);
  // Each output is 1.5 s of WAV (about 259 KB): the fourth crosses 1 MB and stays.
  const QStringList outputs = FilesUnder(rig.out);
  EXPECT_EQ(outputs.size(), 4);
  EXPECT_EQ(rig.batch.LastSummary().Converted, 4);
  // This status was shown before the fourth output was counted.
  EXPECT_TRUE(rig.view.Statuses.contains("   Files converted: 3"));
  qint64 total = 0;
  for (const QString& name : outputs) total += QFileInfo(rig.out + "/" + name).size();
  // OutputTotal equals the exact sum of the sizes of the files that were kept.
  EXPECT_EQ(rig.job.OutputTotal, total);
  EXPECT_GT(total, 1048576);
  // Leaving out one output brings the total back under the budget, so the run stopped as soon as
  // it was crossed: 3 × 264644 = 793932 is under 1048576, while 4 × 264644 = 1058576 is over it.
  EXPECT_LT(total - QFileInfo(rig.out + "/" + outputs[0]).size(), 1048576);
  EXPECT_FALSE(rig.PoweredOff());
}

TEST(BatchOnRealAudio, AFileEntryOutsideTheFilterRunsAfterTheFolderAndBrokenFilesAreSkipped) {
  Rig rig;
  rig.Add("a.ogg", "ogg");
  rig.Add("Sub/b.ogg", "ogg");
  rig.Add("c.wav", "wav");  // not looked for
  ASSERT_TRUE(test::WriteFile(rig.src + "/broken.ogg", QByteArray(4000, 'x')));
  const QString extra = rig.dir.filePath("elsewhere/extra.flac");
  QDir().mkpath(QFileInfo(extra).path());
  ASSERT_TRUE(QFile::copy(Fixture("flac", 0.5), extra));
  rig.inputs.SourceEntries << extra;
  // Only *.ogg files are looked for in the folder, so c.wav is passed over, while extra.flac,
  // named directly as a source entry, is still converted.
  rig.inputs.Options.FileTypesIndex = 2;  // *.ogg
  rig.inputs.Options.Shuffle = false;
  rig.Run();
  // The scanner hands over a.ogg, Sub/b.ogg and broken.ogg; the directly named entry does not go
  // through OnFileFound.
  EXPECT_EQ(rig.found.size(), 3);
  // The directly named file is converted after everything found in the folder.
  EXPECT_EQ(rig.view.FileNames, Captions(rig.found + QStringList{extra}));
  // b.ogg from Sub lands directly in out, and broken.ogg has no output.
  EXPECT_EQ(FilesUnder(rig.out), QStringList({"a.mp3", "b.mp3", "extra.mp3"}));
  EXPECT_EQ(rig.view.Messages,
            QStringList{"Vorlind|Can't create stream from " + rig.src + "/broken.ogg"});
  EXPECT_EQ(rig.batch.LastSummary().Converted, 3);
  EXPECT_EQ(rig.batch.LastSummary().Failed, 1);
  EXPECT_NEAR(DecodedSeconds(rig.out + "/extra.mp3"), 0.5, 0.1);
}

TEST(BatchOnRealAudio, CancelStopsTheCurrentFileAndStartsNoOther) {
  Rig rig;
  for (int i = 0; i < 4; ++i) rig.Add(QStringLiteral("t%1.ogg").arg(i), "ogg", 1.0);
  rig.inputs.Options.Shuffle = false;
  rig.view.Shutdown = true;
  // The Cancel button, pressed while the second file converts: the run stops and the shutdown
  // box is unticked.
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    // The timer keeps firing; the Cancelled check makes sure Cancel is pressed only once, as soon
    // as the second caption is shown.
    if (rig.view.FileNames.size() == 2 && !rig.job.Cancelled) {
      rig.batch.Cancel();
      rig.view.Shutdown = false;
    }
  });
  cancel.start(1);
  rig.Run();
  EXPECT_EQ(rig.view.FileNames.size(), 2);
  // Only the first file's output exists: the second is dropped part way, and the last two never
  // start.
  EXPECT_EQ(FilesUnder(rig.out).size(), 1);
  EXPECT_EQ(rig.batch.LastSummary().Converted, 1);
  EXPECT_TRUE(rig.batch.LastSummary().StoppedEarly);
  // Cancelling touches none of the sources.
  EXPECT_EQ(FilesUnder(rig.src).size(), 4);
  // The status goes back to Ready once the cancelled run has ended.
  EXPECT_EQ(rig.view.Statuses.last(), "Ready");
  EXPECT_FALSE(rig.PoweredOff());
}

TEST(BatchOnRealAudio, NothingFoundIsReportedAndNothingIsMade) {
  Rig rig;
  ASSERT_TRUE(test::WriteFile(rig.src + "/notes.txt", "not music"));
  rig.view.Shutdown = true;
  rig.Run();
  EXPECT_EQ(rig.view.Messages,
            QStringList{"Error!|There are no any audio file in mentioned source folder(s)."});
  EXPECT_TRUE(rig.batch.LastSummary().NothingFound);
  EXPECT_EQ(rig.view.Opened, 0);
  // With nothing to convert, the destination folder is never created.
  EXPECT_FALSE(QFileInfo::exists(rig.out));
  EXPECT_FALSE(rig.PoweredOff());
}

TEST(BatchOnRealAudio, CopyModeRenamesCollisionsAndReportsAVanishedFile) {
  Rig rig;
  rig.inputs.Options.Convert = false;
  rig.inputs.Options.SizeText = "50";
  rig.view.Shutdown = true;  // copy mode never shuts down
  const QString a = rig.Add("a.ogg", "ogg");
  rig.Add("Sub/b.m4a", "m4a");
  const QString gone = rig.Add("gone.wav", "wav");
  ASSERT_TRUE(test::WriteFile(rig.out + "/a.ogg", "mine"));
  // a.ogg and "a - Copy.ogg" are already taken, so the copy of a.ogg has to take "a - Copy
  // (2).ogg".
  ASSERT_TRUE(test::WriteFile(rig.out + "/a - Copy.ogg", "mine too"));
  rig.AfterFound = [&](const QString& path) {
    // gone.wav is deleted right after the scanner reports it, so it disappears between the scan
    // and its copy.
    if (path == gone) QFile::remove(path);
  };
  rig.Run();
  EXPECT_EQ(FilesUnder(rig.out),
            QStringList({"a - Copy (2).ogg", "a - Copy.ogg", "a.ogg", "b.m4a"}));
  // The file already at a.ogg is left untouched.
  EXPECT_EQ(test::ReadFile(rig.out + "/a.ogg"), "mine");
  EXPECT_EQ(test::ReadFile(rig.out + "/a - Copy (2).ogg"), test::ReadFile(a));
  EXPECT_NEAR(DecodedSeconds(rig.out + "/b.m4a"), 0.5, 0.1);
  // Two files were copied: a.ogg and b.m4a. gone.wav is reported in the single error message
  // instead.
  EXPECT_EQ(rig.batch.LastSummary().Copied, 2);
  ASSERT_EQ(rig.view.Messages.size(), 1);
  EXPECT_TRUE(rig.view.Messages[0].startsWith("Error!|These files could not be copied:\n" + gone))
      << rig.view.Messages[0].toStdString();
  EXPECT_EQ(rig.view.Opened, 0);
  EXPECT_FALSE(rig.PoweredOff());
}

}  // namespace
}  // namespace vorlind
