// Several conversions at once through the built vorlind-cli: the same outputs as one at a time,
// and the size budget of a random fill kept.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/tree_listing.h"

namespace vorlind::test {
namespace {

constexpr qint64 kMegabyte = 1048576;

struct Box {
  QTemporaryDir dir;
  QString src = dir.filePath("Music");

  TProcessRun Run(const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    process.setProcessEnvironment(env);
    process.start(ProgramFolder() + "vorlind-cli", arguments);
    return FinishProcess(process);
  }
  void Tone(const QString& relative, double seconds, const QStringList& codec,
            const QString& title) const {
    const QString path = src + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(MakeTone(path, seconds, codec, 44100, 2, {"title=" + title}));
  }
};

QString TitleOf(const QString& path) {
  QProcess probe;
  probe.start("ffprobe", {"-v", "quiet", "-show_entries", "format_tags=title:stream_tags=title",
                          "-of", "default=nw=1:nk=1", path});
  const TProcessRun run = FinishProcess(probe);
  return run.ExitCode == 0 ? run.Out.trimmed() : QStringLiteral("<not audio>");
}

// Every output of a folder with its title: what a run made, whichever order it made it in.
std::map<QString, QString> TitlesUnder(const QString& folder) {
  std::map<QString, QString> titles;
  for (const QString& name : FilesUnder(folder)) titles[name] = TitleOf(folder + "/" + name);
  return titles;
}

class SameAsOneAtATime : public ::testing::TestWithParam<const char*> {};

TEST_P(SameAsOneAtATime, NamesTagsAndCollisionsOfEveryPolicy) {
  const QString policy = GetParam();
  Box box;
  // Four sources that all want a.mp3, a name already taken in the destination, and others.
  box.Tone("rock/a.ogg", 1.0, {"-c:a", "libvorbis"}, "rock a");
  box.Tone("jazz/a.wav", 0.6, {"-c:a", "pcm_s16le"}, "jazz a");
  box.Tone("pop/a.m4a", 0.8, {"-c:a", "aac"}, "pop a");
  box.Tone("pop/deep/a.flac", 0.4, {"-c:a", "flac"}, "deep a");
  box.Tone("b.ogg", 0.5, {"-c:a", "libvorbis"}, "b");
  box.Tone("c.wav", 0.5, {"-c:a", "pcm_s16le"}, "c");
  const QByteArray theirs = "not ours";

  std::map<QString, std::map<QString, QString>> byJobs;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const QString out = box.dir.filePath(QStringLiteral("out-j%1").arg(jobs));
    ASSERT_TRUE(WriteFile(out + "/a.mp3", theirs));
    const TProcessRun run =
        box.Run({box.src, "-o", out, "-c", "mp3", "-a", "-e", policy, "-j", jobs, "-q"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(WorkFilesUnder(box.dir.path()), QStringList());
    if (policy != "overwrite") {
      EXPECT_EQ(ReadFile(out + "/a.mp3"), theirs);
    }
    byJobs[jobs] = TitlesUnder(out);
  }
  EXPECT_EQ(byJobs["1"], byJobs["4"]);
  // One at a time, collisions are numbered in list order: the walk's order under Music.
  if (policy == QLatin1String("new")) {
    EXPECT_EQ(byJobs["4"].size(), 7u);
  }
}

INSTANTIATE_TEST_SUITE_P(Policies, SameAsOneAtATime, ::testing::Values("new", "overwrite", "skip"),
                         [](const auto& param) { return std::string(param.param); });

// With several conversions at once, a random fill still ends at the first output that reaches
// the budget: the outputs pass it by at most one file, and those still going leave nothing.
TEST(Jobs, ARandomFillKeepsItsBudget) {
  Box box;
  for (int i = 0; i < 14; ++i)
    box.Tone(QStringLiteral("t%1.ogg").arg(i, 2, 10, QLatin1Char('0')), 1.0 + 0.1 * i,
             {"-c:a", "libvorbis"}, QString::number(i));
  for (const char* seed : {"1", "2", "3"}) {
    SCOPED_TRACE(seed);
    const QString out = box.dir.filePath(QStringLiteral("out%1").arg(seed));
    const TProcessRun run =
        box.Run({box.src, "-o", out, "-c", "wav", "-s", "1", "-j", "4", "--seed", seed, "-q"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(WorkFilesUnder(box.dir.path()), QStringList());
    qint64 total = 0;
    qint64 largest = 0;
    for (const QString& name : FilesUnder(out)) {
      const qint64 size = QFileInfo(out + "/" + name).size();
      total += size;
      largest = std::max(largest, size);
    }
    EXPECT_GE(total, kMegabyte) << "the fill stopped short of its budget";
    EXPECT_LT(total - largest, kMegabyte) << "more than one file past the budget";
  }
}

// Ctrl+C stops every conversion going, and none of them leaves anything behind.
TEST(Jobs, CtrlCStopsEveryConversionAndLeavesNothing) {
  Box box;
  for (int i = 0; i < 3; ++i)
    box.Tone(QStringLiteral("long%1.flac").arg(i), 240, {"-c:a", "flac"}, QString::number(i));
  const QString out = box.dir.filePath("out");
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", box.dir.filePath("config"));
  process.setProcessEnvironment(env);
  process.start(ProgramFolder() + "vorlind-cli",
                {box.src, "-o", out, "-c", "m4a", "-a", "-j", "3"});
  ASSERT_TRUE(process.waitForStarted());
  // Every conversion under way: each has its work folder.
  while (QDir(out).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size() < 3 &&
         process.state() == QProcess::Running) {
    process.waitForFinished(20);
  }
  ASSERT_EQ(process.state(), QProcess::Running);
  ASSERT_EQ(::kill(pid_t(process.processId()), SIGINT), 0);
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 130);
  EXPECT_EQ(FilesUnder(out), QStringList());
  EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
  EXPECT_EQ(FilesUnder(box.src).size(), 3);
}

}  // namespace
}  // namespace vorlind::test
