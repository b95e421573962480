/*
 * Tests TConverter's two static path builders and its per-file conversion. NumberedPath and
 * FinalPathFor are checked against tables of inputs and expected paths. Each ConvertFile test
 * builds a Rig over the fake engine and creates sources whose decoded length the fake audio
 * reports. It then sets job totals and run options and converts one file. Finally it checks the
 * returned TConvertResult, the percentages the recording view received, the job's byte totals, the
 * files left in the output folder and the messages shown.
 */
#include "core/engine/converter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/fakes.h"

namespace vorlind {
namespace {

using test::FakeAudio;
using test::FakeProcesses;
using test::FakeSystem;
using test::FakeTags;
using test::RecordingView;

// Writes content, one byte "x" by default, and first creates any missing parent folders so that
// tests can name nested paths directly.
void Touch(const QString& path, const QByteArray& content = "x") {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// File names only, hidden ones included, sorted by name so the result compares against a fixed
// QStringList.
QStringList Listing(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Fake engine whose run options ask for conversion in ordered rather than shuffle mode; each test
// changes options or fake state before calling ConvertFile.
struct Rig : test::FakeEngine {
  TRunOptions options;

  Rig() {
    options.Convert = true;
    options.Shuffle = false;
  }
  // Creates the source under src and registers its decoded length with the fake audio under the
  // same path; the default length is for tests where it does not matter.
  QString Source(const QString& name, qint64 length = 100000) {
    const QString path = src + "/" + name;
    Touch(path, "source audio");
    audio.Lengths[path] = length;
    return path;
  }
};

// The suffix is the input's last four characters, and a "(n)" counts only when it sits directly
// before it. Parentheses in a folder or inside the name get a fresh "(1)" appended; "a(1).mp3"
// becomes "a(2).mp3" and "x(99).wav" becomes "x(100).wav".
TEST(NumberedPath, CountsOnlyANumberThatClosesTheFileName) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/o/a.mp3", "/o/a(1).mp3"},
      {"/o/a(1).mp3", "/o/a(2).mp3"},
      {"/o/track(7).mp3", "/o/track(8).mp3"},
      {"/o/Live (Paris).mp3", "/o/Live (Paris)(1).mp3"},
      {"/o/Best (2010)/a.mp3", "/o/Best (2010)/a(1).mp3"},
      {"/o/Best (2010)/.mp3", "/o/Best (2010)/(1).mp3"},
      {"/o/x(99).wav", "/o/x(100).wav"},
  };
  for (const auto& c : cases) {
    const QString suffix = QString(c.in).right(4);
    EXPECT_EQ(TConverter::NumberedPath(c.in, suffix).toStdString(), c.out);
  }
}

// Without kept folders only the file name goes under the output folder; with them the whole source
// folder path is appended. So "/a.m4a" gives "/out//a.mp3", and a destination ending in "/" is not
// collapsed either. Only the last extension is replaced, and a name without one just gains the
// suffix.
TEST(FinalPathFor, KeepsOrDropsTheSourceFolders) {
  EXPECT_EQ(TConverter::FinalPathFor("/m/Rock/a.m4a", "/out", ".mp3", false), "/out/a.mp3");
  EXPECT_EQ(TConverter::FinalPathFor("/m/Rock/a.m4a", "/out", ".mp3", true), "/out/m/Rock/a.mp3");
  EXPECT_EQ(TConverter::FinalPathFor("/a.m4a", "/out", ".mp3", true), "/out//a.mp3");
  EXPECT_EQ(TConverter::FinalPathFor("/m/noext", "/out", ".wav", false), "/out/noext.wav");
  EXPECT_EQ(TConverter::FinalPathFor("/m/a.b.ogg", "/out/", ".aac", false), "/out//a.b.aac");
}

// Keeping folders below the entry a file was found under; the file entry's own folder keeps none.
TEST(FinalPathFor, KeepsTheFoldersBelowTheSourceEntryAndMakesThemSafe) {
  struct Case {
    const char* Source;
    const char* Root;
    bool Safe;
    const char* Out;
  };
  const Case cases[] = {
      {"/home/ann/Music/Rock/a.ogg", "/home/ann/Music", false, "/out/Rock/a.mp3"},
      {"/home/ann/Music/a.ogg", "/home/ann/Music", false, "/out/a.mp3"},
      {"/home/ann/Music/Rock/a.ogg", "/home/ann/Music/", false, "/out/Rock/a.mp3"},
      {"/elsewhere/a.ogg", "/home/ann/Music", false, "/out/elsewhere/a.mp3"},
      {"/m/..x/a.ogg", "/m", false, "/out/..x/a.mp3"},
      {"/m/Live. /a?b.ogg", "/m", true, "/out/Live/a_b.mp3"},
      {"/m/Live. /a?b.ogg", "/m", false, "/out/Live. /a?b.mp3"},
      {"/m/x/y*.ogg", "", true, "/out/m/x/y_.mp3"},
  };
  // The root strips to "Rock" with or without its trailing slash. A source outside the root, or an
  // empty root, keeps its full folder path. Safe trims "Live. " to "Live" and turns "?" and "*"
  // into "_"; without it the same names pass through unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Source);
    TNameRules rules;
    rules.Safe = c.Safe;
    EXPECT_EQ(TConverter::FinalPathFor(c.Source, "/out", ".mp3", true, c.Root, rules), c.Out);
  }
}

// The 30000 decoded bytes arrive in three steps of 10000, so the file reaches 33, 66 and 100
// percent. The overall figure also counts the 30000 already done: 40000/60000 gives 66,
// 50000/60000 gives 83 and 60000/60000 gives 100, each truncated.
TEST(ConvertFile, OrderedModeMeasuresAgainstAllDecodedBytes) {
  Rig rig;
  const QString a = rig.Source("a.ogg", 30000);
  rig.job.TargetTotal = 60000;
  rig.job.DecodedTotal = 30000;  // a first file of the same length is done
  ASSERT_EQ(rig.converter.ConvertFile(a, rig.options), TConvertResult::Converted);
  EXPECT_EQ(rig.view.FilePercents, (std::vector<int>{0, 33, 66, 100}));
  EXPECT_EQ(rig.view.OverallPercents, (std::vector<int>{66, 83, 100}));
  EXPECT_EQ(rig.job.DecodedTotal, 60000);
  EXPECT_EQ(rig.job.OutputTotal, 15000);
  EXPECT_EQ(Listing(rig.out), QStringList{"a.mp3"});
  EXPECT_EQ(rig.processes.Calls, QStringList{"lame=2"});
}

// In shuffle mode the overall figure is output written against TargetTotal as a budget. The 5000
// already there plus the 20000 this file adds make 25000, which is 250 percent of 10000. The view
// only receives it capped at 100, while the job keeps 250.
TEST(ConvertFile, ShuffleModeMeasuresOutputsAgainstTheBudgetAndStopsAtFull) {
  Rig rig;
  rig.options.Shuffle = true;
  rig.options.FormatIndex = kFormatWav;
  rig.view.Slider = 0;
  const QString a = rig.Source("a.wav", 40000);
  rig.job.TargetTotal = 10000;
  rig.job.OutputTotal = 5000;
  ASSERT_EQ(rig.converter.ConvertFile(a, rig.options), TConvertResult::Converted);
  EXPECT_EQ(rig.view.OverallPercents, (std::vector<int>{100, 100, 100, 100}));
  EXPECT_EQ(rig.job.OverallPercent, 250);
  EXPECT_EQ(rig.job.OutputTotal, 25000);
  // With the WAV format the priority call is recorded under this name instead of "lame".
  EXPECT_EQ(rig.converter.EncoderExeName(), "vorlind");
  EXPECT_EQ(rig.processes.Calls, QStringList{"vorlind=1"});
  EXPECT_EQ(Listing(rig.out), QStringList{"a.wav"});
}

TEST(ConvertFile, CancelDropsThePartialOutputAndKeepsTheTotals) {
  Rig rig;
  const QString a = rig.Source("a.ogg", 100000);
  Touch(rig.out + "/a.mp3", "old output");
  rig.options.OverwritePolicy = kOverwriteExisting;
  rig.options.DeleteSource = true;
  rig.store.Stored[a] = {"Album", "Artist", "", "", "Title", "", "", {}, {}};
  // Raises the cancel flag from inside the third round of event processing, so the conversion
  // stops part way.
  rig.view.OnEvents = [&] {
    if (rig.view.EventRounds == 3) rig.job.Cancelled = true;
  };
  EXPECT_EQ(rig.converter.ConvertFile(a, rig.options), TConvertResult::Cancelled);
  // Decoded bytes up to the cancel stay counted, but no output bytes are. The old a.mp3 survives
  // even with kOverwriteExisting, the source survives DeleteSource, and the stream is freed once.
  EXPECT_EQ(rig.job.DecodedTotal, 30000);
  EXPECT_EQ(rig.job.OutputTotal, 0);
  EXPECT_EQ(Listing(rig.out), QStringList{"a.mp3"});  // the old output, untouched
  QFile old(rig.out + "/a.mp3");
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old output");
  EXPECT_TRUE(QFile::exists(a));
  EXPECT_EQ(rig.store.Stored.size(), 1);  // nothing written
  EXPECT_EQ(rig.audio.Freed, 1);
}

// 5242880 bytes still pass, while one byte less, or -1 from the probe, cancels the whole job. In
// that case the error is shown, the stream is freed and the output folder is never created.
TEST(ConvertFile, FreeSpaceThresholdIsFiveMegabytes) {
  for (qint64 free : {qint64{5242880}, qint64{5242879}, qint64{-1}}) {
    Rig rig;
    rig.job.FreeSpaceProbe = [free](const QString&) { return free; };
    const QString a = rig.Source("a.ogg");
    const TConvertResult result = rig.converter.ConvertFile(a, rig.options);
    if (free == 5242880) {
      EXPECT_EQ(result, TConvertResult::Converted);
      EXPECT_FALSE(rig.job.Cancelled);
    } else {
      EXPECT_EQ(result, TConvertResult::Cancelled) << free;
      EXPECT_TRUE(rig.job.Cancelled);
      EXPECT_EQ(rig.view.Messages, QStringList{"Error!|Not enough free space on target drive!"});
      EXPECT_FALSE(QDir(rig.out).exists());
      EXPECT_EQ(rig.audio.Freed, 1);
    }
  }
}

TEST(ConvertFile, OverwritePolicies) {
  struct Case {
    int policy;
    QStringList existing;
    QStringList expected;
    TConvertResult result;
  };
  // kCreateNewFile, with "a.mp3" and "a(1).mp3" taken, writes "a(2).mp3"; kSkipFile returns
  // Skipped and writes nothing; kOverwriteExisting replaces "a.mp3".
  const Case cases[] = {
      {kCreateNewFile,
       {"a.mp3", "a(1).mp3"},
       {"a(1).mp3", "a(2).mp3", "a.mp3"},
       TConvertResult::Converted},
      {kSkipFile, {"a.mp3"}, {"a.mp3"}, TConvertResult::Skipped},
      {kOverwriteExisting, {"a.mp3"}, {"a.mp3"}, TConvertResult::Converted},
  };
  for (const Case& c : cases) {
    Rig rig;
    const QString a = rig.Source("a.ogg", 20000);
    for (const QString& name : c.existing) Touch(rig.out + "/" + name, "old");
    rig.options.OverwritePolicy = c.policy;
    EXPECT_EQ(rig.converter.ConvertFile(a, rig.options), c.result);
    EXPECT_EQ(Listing(rig.out), c.expected) << c.policy;
    QFile first(rig.out + "/a.mp3");
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // Each pre-existing file holds "old", three bytes, so a size of 3 means a.mp3 was left
    // untouched, which must hold under every policy except overwrite.
    EXPECT_EQ(first.size() == 3, c.policy != kOverwriteExisting) << c.policy;
    if (c.result == TConvertResult::Skipped) {
      EXPECT_EQ(rig.job.OutputTotal, 0);
      EXPECT_TRUE(rig.view.FilePercents.empty());
    }
  }
}

TEST(ConvertFile, NeverWritesOverItsOwnSource) {
  Rig rig;
  // The output folder is the source folder and the format matches, so the final path equals the
  // source. Even under kOverwriteExisting the output goes to "a(1).mp3" and the source keeps its
  // content.
  rig.job.DestinationDir = rig.src;
  rig.options.FormatIndex = kFormatMp3;
  rig.options.OverwritePolicy = kOverwriteExisting;
  const QString a = rig.Source("a.mp3", 20000);
  EXPECT_EQ(rig.converter.ConvertFile(a, rig.options), TConvertResult::Converted);
  EXPECT_EQ(Listing(rig.src), QStringList({"a(1).mp3", "a.mp3"}));
  QFile source(a);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  EXPECT_EQ(source.readAll(), "source audio");
}

TEST(ConvertFile, DeletesTheSourceOnlyAfterACompleteOutput) {
  {
    Rig rig;
    rig.options.DeleteSource = true;
    const QString a = rig.Source("a.ogg", 20000);
    EXPECT_EQ(rig.converter.ConvertFile(a, rig.options), TConvertResult::Converted);
    EXPECT_EQ(rig.system.Trashed, QStringList{a});
  }
  {
    Rig rig;  // an encoder that fails keeps the source
    rig.options.DeleteSource = true;
    // The encoder fails after starting: the file fails with one message naming the source, nothing
    // is written or trashed, and unlike a failed start the job goes on.
    rig.audio.FailExit = true;
    const QString a = rig.Source("a.ogg", 20000);
    EXPECT_EQ(rig.converter.ConvertFile(a, rig.options), TConvertResult::Failed);
    EXPECT_TRUE(rig.system.Trashed.isEmpty());
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(Listing(rig.out).isEmpty());
    EXPECT_FALSE(rig.job.Cancelled);
    ASSERT_EQ(rig.view.Messages.size(), 1);
    EXPECT_TRUE(rig.view.Messages[0].startsWith("Error!|Encoder failed on " + a));
  }
  {
    Rig rig;  // an empty output is a failure, and the source stays
    rig.options.DeleteSource = true;
    // A zero decoded length yields an empty output, which counts as a failure with its own
    // message.
    const QString a = rig.Source("a.ogg", 0);
    EXPECT_EQ(rig.converter.ConvertFile(a, rig.options), TConvertResult::Failed);
    EXPECT_TRUE(rig.system.Trashed.isEmpty());
    EXPECT_TRUE(Listing(rig.out).isEmpty());
    EXPECT_EQ(rig.view.Messages, QStringList{"Error!|Encoder failed on " + a +
                                             "\n\nIts output is empty or cannot be decoded."});
  }
}

TEST(ConvertFile, RefusesSourcesAndEncodersThatCannotRun) {
  {
    Rig rig;
    const QString missing = rig.src + "/missing.ogg";
    EXPECT_EQ(rig.converter.ConvertFile(missing, rig.options), TConvertResult::NoStream);
    EXPECT_EQ(rig.view.Messages, QStringList{"Vorlind|Can't create stream from " + missing});
    EXPECT_FALSE(rig.job.Cancelled);
    EXPECT_FALSE(QDir(rig.out).exists());
  }
  {
    Rig rig;
    // An encoder that cannot start fails the file and also cancels the whole job.
    rig.audio.FailStart = true;
    const QString a = rig.Source("a.ogg");
    EXPECT_EQ(rig.converter.ConvertFile(a, rig.options), TConvertResult::Failed);
    EXPECT_TRUE(rig.job.Cancelled);
    ASSERT_EQ(rig.view.Messages.size(), 1);
    EXPECT_TRUE(rig.view.Messages[0].startsWith("Error!|Can't start encoder /prog/plugins/lame"));
    EXPECT_TRUE(Listing(rig.out).isEmpty());
  }
}

TEST(ConvertFile, PriorityMessages) {
  Rig rig;
  const QString a = rig.Source("a.ogg", 20000);
  // Priority problems only produce messages; each run still writes an output, and with the rig's
  // policy the reruns get "a(1).mp3" and "a(2).mp3". Two runs with the same failure leave one
  // message.
  rig.processes.Result.State = PriorityResult::Status::NotFound;
  rig.converter.ConvertFile(a, rig.options);
  EXPECT_EQ(rig.view.Messages, QStringList{"Vorlind|Cannot find lame"});

  rig.view.Messages.clear();
  rig.processes.Result = {PriorityResult::Status::Failed, 13, "Permission denied"};
  rig.converter.ConvertFile(a, rig.options);
  rig.converter.ConvertFile(a, rig.options);
  EXPECT_EQ(rig.view.Messages, QStringList{"Vorlind|System Error.  Code: 13.\nPermission denied"});
  EXPECT_EQ(Listing(rig.out), QStringList({"a(1).mp3", "a(2).mp3", "a.mp3"}));
}

}  // namespace
}  // namespace vorlind
