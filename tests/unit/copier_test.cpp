#include "core/batch/copier.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <functional>

#include "support/tree_listing.h"

namespace vorlind {
namespace {

QByteArray Pattern(qint64 size) {
  QByteArray data(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return data;
}

using test::ReadFile;
using test::WriteFile;

// Everything in a folder, hidden entries included, sorted.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

class Recorder : public CopyProgress {
 public:
  QStringList Started;
  qint64 LastDone = 0;
  qint64 LastTotal = 0;
  int Chunks = 0;
  std::function<bool()> Cancel = [] { return false; };
  void FileStarted(const QString& source, int index, int count) override {
    Started << QStringLiteral("%1 %2/%3").arg(QFileInfo(source).fileName()).arg(index).arg(count);
  }
  void BytesCopied(qint64 done, qint64 total) override {
    LastDone = done;
    LastTotal = total;
    ++Chunks;
  }
  bool CancelRequested() override { return Cancel(); }
};

TEST(Copier, CollisionNamesFollowTheShell) {
  const struct {
    QString name;
    int n;
    QString expected;
  } cases[] = {
      {"song.mp3", 0, "song.mp3"},
      {"song.mp3", 1, "song - Copy.mp3"},
      {"song.mp3", 2, "song - Copy (2).mp3"},
      {"song.mp3", 3, "song - Copy (3).mp3"},
      {"README", 1, "README - Copy"},
      {"README", 2, "README - Copy (2)"},
      {".hidden", 1, ".hidden - Copy"},
      {".hidden.ogg", 2, ".hidden - Copy (2).ogg"},
      {"a.tar.gz", 1, "a.tar - Copy.gz"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Copier::CollisionName(c.name, c.n), c.expected) << c.name.toStdString() << c.n;
}

TEST(Copier, CopiesIntoANewFolderKeepingContentAndModificationTime) {
  QTemporaryDir dir;
  const QString big = dir.filePath("src/big.wav");
  const QByteArray bigData = Pattern(Copier::kChunkSize * 2 + 12345);
  ASSERT_TRUE(WriteFile(big, bigData));
  const QString empty = dir.filePath("src/empty.ogg");
  ASSERT_TRUE(WriteFile(empty, {}));
  const QDateTime stamp = QDateTime::fromString("2019-03-04T05:06:07.890", Qt::ISODateWithMs);
  for (const QString& path : {big, empty}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
  }

  Recorder recorder;
  Copier copier(&recorder);
  const QString destination = dir.filePath("out/deeper");
  const CopyResult result = copier.Copy({big, QString(), empty, QString()}, destination);

  EXPECT_FALSE(result.Cancelled);
  EXPECT_TRUE(result.Failures.isEmpty());
  EXPECT_EQ(result.Copied, QStringList({destination + "/big.wav", destination + "/empty.ogg"}));
  EXPECT_EQ(Entries(destination), QStringList({"big.wav", "empty.ogg"}));
  EXPECT_EQ(ReadFile(destination + "/big.wav"), bigData);
  EXPECT_EQ(ReadFile(destination + "/empty.ogg"), QByteArray());
  for (const QString& copy : result.Copied)
    EXPECT_EQ(QFileInfo(copy).lastModified(), stamp) << copy.toStdString();
  EXPECT_EQ(recorder.Started, QStringList({"big.wav 0/2", "empty.ogg 1/2"}));
  EXPECT_EQ(recorder.Chunks, 3);
  EXPECT_EQ(recorder.LastDone, bigData.size());
  EXPECT_EQ(recorder.LastTotal, bigData.size());
}

// Two sources of the same name and two copies already there: nothing is ever replaced.
TEST(Copier, TakenNamesGetTheShellsCopyNames) {
  QTemporaryDir dir;
  const QString out = dir.filePath("out");
  ASSERT_TRUE(WriteFile(out + "/song.mp3", "old"));
  ASSERT_TRUE(WriteFile(out + "/README", "old readme"));
  ASSERT_TRUE(WriteFile(out + "/.profile", "old profile"));
  ASSERT_TRUE(WriteFile(dir.filePath("a/song.mp3"), "first"));
  ASSERT_TRUE(WriteFile(dir.filePath("b/song.mp3"), "second"));
  ASSERT_TRUE(WriteFile(dir.filePath("c/song.mp3"), "third"));
  ASSERT_TRUE(WriteFile(dir.filePath("a/README"), "readme"));
  ASSERT_TRUE(WriteFile(dir.filePath("a/.profile"), "profile"));
  // A dangling link holds its name as well.
  ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), out + "/song - Copy (2).mp3"));

  Copier copier;
  const CopyResult result = copier.Copy(
      {dir.filePath("a/song.mp3"), dir.filePath("b/song.mp3"), dir.filePath("c/song.mp3"),
       dir.filePath("a/README"), dir.filePath("a/.profile")},
      out);
  EXPECT_TRUE(result.Failures.isEmpty());
  EXPECT_EQ(result.Copied, QStringList({out + "/song - Copy.mp3", out + "/song - Copy (3).mp3",
                                        out + "/song - Copy (4).mp3", out + "/README - Copy",
                                        out + "/.profile - Copy"}));
  const struct {
    const char* name;
    QByteArray content;
  } expected[] = {{"song.mp3", "old"},
                  {"song - Copy.mp3", "first"},
                  {"song - Copy (3).mp3", "second"},
                  {"song - Copy (4).mp3", "third"},
                  {"README", "old readme"},
                  {"README - Copy", "readme"},
                  {".profile", "old profile"},
                  {".profile - Copy", "profile"}};
  for (const auto& e : expected) EXPECT_EQ(ReadFile(out + "/" + e.name), e.content) << e.name;
  EXPECT_EQ(Entries(out).size(), 9);  // the eight above and the link
}

TEST(Copier, ReportsMissingAndUnreadableSourcesAndCopiesTheRest) {
  QTemporaryDir dir;
  ASSERT_TRUE(WriteFile(dir.filePath("one.ogg"), "1"));
  ASSERT_TRUE(WriteFile(dir.filePath("two.ogg"), "22"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("folder.ogg")));
  const QString gone = dir.filePath("gone.ogg");

  Recorder recorder;
  Copier copier(&recorder);
  const CopyResult result = copier.Copy(
      {dir.filePath("one.ogg"), gone, dir.filePath("folder.ogg"), dir.filePath("two.ogg")},
      dir.filePath("out"));
  EXPECT_EQ(result.Copied, QStringList({dir.filePath("out/one.ogg"), dir.filePath("out/two.ogg")}));
  ASSERT_EQ(result.Failures.size(), 2);
  EXPECT_EQ(result.Failures[0], (CopyFailure{gone, "The file no longer exists."}));
  EXPECT_EQ(result.Failures[1].Source, dir.filePath("folder.ogg"));
  EXPECT_FALSE(result.Failures[1].Reason.isEmpty());
  EXPECT_EQ(recorder.LastDone, 3);
  EXPECT_EQ(recorder.LastTotal, 3);
  EXPECT_EQ(Entries(dir.filePath("out")), QStringList({"one.ogg", "two.ogg"}));
}

TEST(Copier, DestinationThatCannotBeCreatedFailsEveryFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(WriteFile(dir.filePath("a.ogg"), "a"));
  ASSERT_TRUE(WriteFile(dir.filePath("plain"), "not a folder"));
  Copier copier;
  const CopyResult result = copier.Copy({dir.filePath("a.ogg")}, dir.filePath("plain/out"));
  EXPECT_TRUE(result.Copied.isEmpty());
  ASSERT_EQ(result.Failures.size(), 1);
  EXPECT_EQ(result.Failures[0].Source, dir.filePath("a.ogg"));
}

// Cancel in the middle of a big file: the files before stay, no partial or temporary file does.
TEST(Copier, CancelLeavesNoPartialFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(WriteFile(dir.filePath("first.wav"), "small"));
  ASSERT_TRUE(WriteFile(dir.filePath("big.wav"), Pattern(Copier::kChunkSize * 3)));
  ASSERT_TRUE(WriteFile(dir.filePath("last.wav"), "never"));
  Recorder recorder;
  recorder.Cancel = [&recorder] { return recorder.LastDone > Copier::kChunkSize; };
  Copier copier(&recorder);
  const CopyResult result =
      copier.Copy({dir.filePath("first.wav"), dir.filePath("big.wav"), dir.filePath("last.wav")},
                  dir.filePath("out"));
  EXPECT_TRUE(result.Cancelled);
  EXPECT_TRUE(result.Failures.isEmpty());
  EXPECT_EQ(result.Copied, QStringList{dir.filePath("out/first.wav")});
  EXPECT_EQ(Entries(dir.filePath("out")), QStringList{"first.wav"});
  EXPECT_EQ(recorder.Started.size(), 2);
}

TEST(Copier, ListWithoutAPathDoesNothing) {
  QTemporaryDir dir;
  Recorder recorder;
  Copier copier(&recorder);
  const CopyResult result = copier.Copy({QString(), QString()}, dir.filePath("out"));
  EXPECT_TRUE(result.Copied.isEmpty());
  EXPECT_TRUE(result.Failures.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("out")));
  EXPECT_TRUE(recorder.Started.isEmpty());
}

// A write that fails half-way (here: the file size limit, as a full disk would) is reported and
// leaves nothing behind; the next file is still copied. Runs in a child, which alone is limited.
TEST(Copier, WriteFailureIsReportedAndLeavesNoPartialFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(WriteFile(dir.filePath("big.wav"), Pattern(Copier::kChunkSize * 3)));
  ASSERT_TRUE(WriteFile(dir.filePath("small.wav"), "tiny"));
  const QString out = dir.filePath("out");
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{Copier::kChunkSize + 100, Copier::kChunkSize + 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    Copier copier;
    const CopyResult result =
        copier.Copy({dir.filePath("big.wav"), dir.filePath("small.wav")}, out);
    const bool ok = result.Failures.size() == 1 &&
                    result.Failures[0].Source == dir.filePath("big.wav") &&
                    result.Failures[0].Reason.startsWith("Cannot write the copy: ") &&
                    result.Copied == QStringList{out + "/small.wav"};
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Entries(out), QStringList{"small.wav"});
}

TEST(Copier, KeepsPermissions) {
  QTemporaryDir dir;
  const QString source = dir.filePath("locked.ogg");
  ASSERT_TRUE(WriteFile(source, "x"));
  const auto permissions = QFileDevice::ReadOwner | QFileDevice::ReadGroup;
  ASSERT_TRUE(QFile::setPermissions(source, permissions));
  Copier copier;
  const CopyResult result = copier.Copy({source}, dir.filePath("out"));
  ASSERT_EQ(result.Copied.size(), 1);
  EXPECT_EQ(QFile::permissions(result.Copied[0]) & 0x7077, permissions & 0x7077);
}

}  // namespace
}  // namespace vorlind
