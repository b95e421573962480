/*
 * Tests Copier, which copies a list of source paths into a destination folder and returns a
 * CopyResult. The result lists copied paths, their sizes, per-source failures and whether the run
 * was cancelled. Progress goes to a CopyProgress: FileStarted per source with index and count,
 * BytesCopied with batch-wide done and total bytes, and CancelRequested. Through the Recorder, the
 * tests also use CancelRequested as a hook to change the file system while a copy runs. Cases
 * cover shell-style " - Copy" names, content and times, links and names taken mid-copy, and system
 * errors from a refused name, a full tmpfs or a file size limit. Cancellation and permissions are
 * covered too.
 */
#include "core/batch/copier.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <ostream>

#include "support/fakes.h"
#include "support/tree_listing.h"

namespace vorlind {

// Lets gtest print a CopyFailure in assertion messages; it sits in the type's namespace so
// argument-dependent lookup finds it.
void PrintTo(const CopyFailure& failure, std::ostream* out) {
  *out << "{" << failure.Source.toStdString() << ", " << failure.Reason.toStdString() << "}";
}

namespace {

// Bytes derived from the offset: i*7 alone repeats every 256 bytes and the i/251 term shifts it
// over longer stretches, so data written at a wrong offset usually differs from the source.
QByteArray Pattern(qint64 size) {
  QByteArray data(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return data;
}

using test::ReadFile;
using test::WorkFilesUnder;
using test::WriteFile;

// Puts copies in place with the system backend's rename.
SystemActions& System() {
  // One static fake shared by the tests that need no special setting, so the reference outlives
  // every Copier built on it; tests that set Unnamed build their own.
  static test::FakeSystem system;
  return system;
}

// Everything in a folder, hidden entries included, sorted.
QStringList Entries(const QString& folder) {
  // QDir::System is included so that entries which are not regular files, such as the dangling
  // link in the collision test, are counted too.
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

// Records what the copier reports: each started file as "name index/count", the last done and
// total byte counts, and how many byte reports came.
class Recorder : public CopyProgress {
 public:
  QStringList Started;
  qint64 LastDone = 0;
  qint64 LastTotal = 0;
  int Chunks = 0;
  // Polled by the copier; tests replace it to create files or links mid-copy and return false to
  // go on, or true to stop.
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
  // n of 0 keeps the name, 1 adds " - Copy" and 2 and up add " - Copy (n)", always before the last
  // extension only. A name that is only a leading-dot part, like ".hidden", counts as having no
  // extension.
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
  // Two full chunks plus a remainder give three BytesCopied reports; the empty file adds none, so
  // the last report is still the big file's.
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
  Copier copier(System(), &recorder);
  const QString destination = dir.filePath("out/deeper");
  // Empty paths are skipped and not counted, so the two files start as 0/2 and 1/2; the missing
  // "out/deeper" folders are created.
  const CopyResult result = copier.Copy({big, QString(), empty, QString()}, destination);

  EXPECT_FALSE(result.Cancelled);
  EXPECT_TRUE(result.Failures.isEmpty());
  EXPECT_EQ(result.Copied, QStringList({destination + "/big.wav", destination + "/empty.ogg"}));
  EXPECT_EQ(result.Sizes, QList<qint64>({bigData.size(), 0}));
  EXPECT_EQ(Entries(destination), QStringList({"big.wav", "empty.ogg"}));
  EXPECT_EQ(ReadFile(destination + "/big.wav"), bigData);
  EXPECT_EQ(ReadFile(destination + "/empty.ogg"), QByteArray());
  // The modification time, milliseconds included, is carried over to each copy.
  for (const QString& copy : result.Copied)
    EXPECT_EQ(QFileInfo(copy).lastModified(), stamp) << copy.toStdString();
  EXPECT_EQ(recorder.Started, QStringList({"big.wav 0/2", "empty.ogg 1/2"}));
  EXPECT_EQ(recorder.Chunks, 3);
  EXPECT_EQ(recorder.LastDone, bigData.size());
  EXPECT_EQ(recorder.LastTotal, bigData.size());
}

// Two sources of the same name and two copies already there: nothing is ever replaced, whether
// the copy is written without a name and linked into place or (on file systems without such
// files) written under a hidden name and renamed.
TEST(Copier, TakenNamesGetTheShellsCopyNames) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    test::FakeSystem system;
    system.Unnamed = unnamed;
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

    // a/song.mp3 takes "song - Copy.mp3", and "(2)" is held by the dangling link, so b and c take
    // "(3)" and "(4)". README and .profile each take their first copy name.
    Copier copier(system);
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
    // Byte counts of "first", "second", "third", "readme" and "profile", in source order.
    EXPECT_EQ(result.Sizes, QList<qint64>({5, 6, 5, 6, 7}));
  }
}

// Thirty sources named alike get the shell's names in order, around names taken beforehand
// and names taken while the copy runs (just before the eleventh file starts).
TEST(Copier, ManySameNamedSourcesAreNumberedInOrder) {
  constexpr int kSources = 30;
  constexpr int kTakenWhen = 10;
  const struct {
    const char* label;
    QList<int> before;
    QList<int> during;
  } cases[] = {
      {"free folder", {}, {}},
      {"gaps beforehand", {0, 2, 3, 7, 30, 32}, {}},
      {"taken meanwhile", {}, {10, 11, 13}},
      {"both", {1, 12}, {11, 13, 14}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    const auto nameOf = [](int n) { return Copier::CollisionName("x.mp3", n); };
    QStringList sources;
    for (int i = 0; i < kSources; ++i) {
      sources << dir.filePath(QStringLiteral("s%1/x.mp3").arg(i));
      ASSERT_TRUE(WriteFile(sources.back(), QByteArray("source ") + QByteArray::number(i)));
    }
    // Another name in the same call keeps its own numbers.
    sources.insert(5, dir.filePath("y/x.ogg"));
    ASSERT_TRUE(WriteFile(sources.at(5), "other"));
    for (int n : c.before) ASSERT_TRUE(WriteFile(out + "/" + nameOf(n), "old"));

    Recorder recorder;
    // The .ogg inserted at position 5 shifts the later x.mp3 sources by one, so the eleventh x.mp3
    // (i == 10) starts as index 11.
    const QString trigger = QStringLiteral("x.mp3 %1/").arg(kTakenWhen + 1);  // +1: the .ogg
    // The hook writes the during names on the first poll after that start. The expected list
    // assumes this happens before that file picks its name, by adding them to the taken set at i
    // == 10.
    recorder.Cancel = [&] {
      if (!recorder.Started.isEmpty() && recorder.Started.back().startsWith(trigger))
        for (int n : c.during) WriteFile(out + "/" + nameOf(n), "meanwhile");
      return false;
    };
    Copier copier(System(), &recorder);
    const CopyResult result = copier.Copy(sources, out);
    EXPECT_TRUE(result.Failures.isEmpty());

    // Each copy takes the lowest name free at its time.
    QSet<int> taken(c.before.begin(), c.before.end());
    QStringList expected;
    // In "gaps beforehand", 0, 2, 3 and 7 are taken, so the first copies take 1, 4, 5, 6 and 8,
    // each the lowest free number at its turn. x.ogg never collides and lands after the fifth
    // x.mp3.
    for (int i = 0; i < kSources; ++i) {
      if (i == kTakenWhen) taken.unite(QSet<int>(c.during.begin(), c.during.end()));
      int n = 0;
      while (taken.contains(n)) ++n;
      taken.insert(n);
      expected << out + "/" + nameOf(n);
      if (i == 4) expected << out + "/x.ogg";
    }
    EXPECT_EQ(result.Copied, expected);
    for (int i = 0; i < expected.size(); ++i) {
      // Position 5 holds the .ogg copy; positions after it map back to source i - 1.
      const QByteArray content =
          i == 5 ? QByteArray("other") : "source " + QByteArray::number(i < 5 ? i : i - 1);
      EXPECT_EQ(ReadFile(expected.at(i)), content) << expected.at(i).toStdString();
    }
    for (int n : c.before) EXPECT_EQ(ReadFile(out + "/" + nameOf(n)), "old") << n;
    for (int n : c.during) EXPECT_EQ(ReadFile(out + "/" + nameOf(n)), "meanwhile") << n;
    // Every x.mp3 copy, the x.ogg copy and each file made before or during the run.
    EXPECT_EQ(Entries(out).size(), kSources + 1 + c.before.size() + c.during.size());
  }
}

// Links at the names, dangling or not, made before or while the file is written, are never
// followed nor replaced: the copy takes the next free name.
TEST(Copier, LinksAtTheNameAreLeftAlone) {
  QTemporaryDir dir;
  const QString out = dir.filePath("out");
  ASSERT_TRUE(WriteFile(dir.filePath("a/song.mp3"), Pattern(Copier::kChunkSize + 10)));
  ASSERT_TRUE(WriteFile(dir.filePath("kept.mp3"), "kept"));
  ASSERT_TRUE(QDir().mkpath(out));
  const struct {
    const char* name;
    QString target;
  } links[] = {
      {"song.mp3", dir.filePath("missing.mp3")},
      {"song - Copy.mp3", dir.filePath("kept.mp3")},
      {"song - Copy (2).mp3", dir.filePath("late.mp3")},  // made while the copy is written
  };
  ASSERT_TRUE(QFile::link(links[0].target, out + "/" + links[0].name));
  ASSERT_TRUE(QFile::link(links[1].target, out + "/" + links[1].name));

  Recorder recorder;
  // Once the first chunk of the two-chunk source is reported, the hook links "song - Copy
  // (2).mp3", the name the copy would take next, while the copy is still being written.
  recorder.Cancel = [&] {
    if (recorder.LastDone > 0 && !QFileInfo(out + "/" + links[2].name).isSymLink())
      QFile::link(links[2].target, out + "/" + links[2].name);
    return false;
  };
  Copier copier(System(), &recorder);
  const CopyResult result = copier.Copy({dir.filePath("a/song.mp3")}, out);
  EXPECT_TRUE(result.Failures.isEmpty());
  // "song.mp3" and "song - Copy.mp3" are held by the earlier links and "(2)" by the late one, so
  // the copy lands at "(3)". missing.mp3 and late.mp3 are never created, so no link was followed.
  EXPECT_EQ(result.Copied, QStringList{out + "/song - Copy (3).mp3"});
  EXPECT_EQ(ReadFile(out + "/song - Copy (3).mp3"), Pattern(Copier::kChunkSize + 10));
  for (const auto& link : links) {
    EXPECT_EQ(QFileInfo(out + "/" + link.name).symLinkTarget(), link.target) << link.name;
  }
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing.mp3")));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("late.mp3")));
  EXPECT_EQ(ReadFile(dir.filePath("kept.mp3")), "kept");
  // The three links and the one copy.
  EXPECT_EQ(Entries(out).size(), 4);
}

// A name the system refuses is reported with its reason and leaves no work file behind.
TEST(Copier, RefusedNameGivesTheSystemsReason) {
  QTemporaryDir dir;
  const QString name = QString(250, QLatin1Char('n')) + ".mp3";  // 254 bytes: at the limit
  ASSERT_TRUE(WriteFile(dir.filePath("a/" + name), "new"));
  ASSERT_TRUE(WriteFile(dir.filePath("out/" + name), "old"));
  Copier copier(System());
  // The name is taken in out, so the copy needs " - Copy" added, which pushes it past what the
  // file system allows. The reason carries the system's error text, and the existing file is the
  // only entry left.
  const CopyResult result = copier.Copy({dir.filePath("a/" + name)}, dir.filePath("out"));
  EXPECT_TRUE(result.Copied.isEmpty());
  EXPECT_EQ(result.Failures, QList<CopyFailure>({{dir.filePath("a/" + name),
                                                  "Cannot name the copy: File name too long"}}));
  EXPECT_EQ(Entries(dir.filePath("out")), QStringList{name});
}

// A full file system, met by a direct write, by the final flush, or by a flush that writes part
// of its buffer, is reported in the system's words and leaves no work file behind.
TEST(Copier, FullFileSystemGivesTheSystemsReason) {
  QTemporaryDir dir;
  const QString mountPoint = dir.filePath("small");
  ASSERT_TRUE(QDir().mkpath(mountPoint));
  // Mounting needs privileges the test may lack, in which case it is skipped.
  if (mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=512k") != 0)
    GTEST_SKIP() << "Cannot mount a small tmpfs: " << std::strerror(errno);
  // Unmounts the tmpfs when the test ends, also when an assertion returns early.
  struct Unmount {
    QByteArray path;
    ~Unmount() { umount(path.constData()); }
  } unmount{QFile::encodeName(mountPoint)};

  const struct {
    const char* label;
    qint64 sourceSize;
    qint64 freeLeft;  // -1: the file system starts empty
  } cases[] = {
      {"bigger than the file system", 1024 * 1024, -1},
      {"small file, nothing free", 100, 0},
      {"small file, part of it fits", 10 * 1024, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const QString out = mountPoint + "/out";
    ASSERT_TRUE(QDir(out).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(out));
    // Fills the file system with unbuffered 4096-byte writes until one comes up short, then
    // shrinks the filler by freeLeft bytes so about that much room is left; 0 keeps it full.
    if (c.freeLeft >= 0) {
      QFile filler(out + "/filler");
      ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
      const QByteArray block(4096, 'f');
      while (filler.write(block) == block.size()) {
      }
      ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - c.freeLeft)));
    }
    const QString source = dir.filePath("source.wav");
    ASSERT_TRUE(WriteFile(source, Pattern(c.sourceSize)));

    Copier copier(System());
    const CopyResult result = copier.Copy({source}, out);
    EXPECT_TRUE(result.Copied.isEmpty());
    EXPECT_EQ(result.Failures,
              QList<CopyFailure>({{source, "Cannot write the copy: No space left on device"}}));
    // No work file may remain anywhere under the mount, and only the filler stays in out.
    EXPECT_EQ(WorkFilesUnder(mountPoint), QStringList());
    EXPECT_EQ(Entries(out), c.freeLeft >= 0 ? QStringList{"filler"} : QStringList());
  }
}

TEST(Copier, ReportsMissingAndUnreadableSourcesAndCopiesTheRest) {
  QTemporaryDir dir;
  ASSERT_TRUE(WriteFile(dir.filePath("one.ogg"), "1"));
  ASSERT_TRUE(WriteFile(dir.filePath("two.ogg"), "22"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("folder.ogg")));
  const QString gone = dir.filePath("gone.ogg");

  Recorder recorder;
  Copier copier(System(), &recorder);
  const CopyResult result = copier.Copy(
      {dir.filePath("one.ogg"), gone, dir.filePath("folder.ogg"), dir.filePath("two.ogg")},
      dir.filePath("out"));
  // The missing file and the folder fail in source order while both files are copied; progress
  // counts only the copied bytes, 1 + 2 = 3.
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
  Copier copier(System());
  // "plain" is a regular file, so the folder under it cannot be created and each source gets a
  // failure.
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
  // LastDone counts bytes of the whole batch, so after first.wav's five bytes the first chunk of
  // big.wav already exceeds kChunkSize and the copy stops inside that file.
  recorder.Cancel = [&recorder] { return recorder.LastDone > Copier::kChunkSize; };
  Copier copier(System(), &recorder);
  const CopyResult result =
      copier.Copy({dir.filePath("first.wav"), dir.filePath("big.wav"), dir.filePath("last.wav")},
                  dir.filePath("out"));
  // A cancel is not a failure; last.wav never starts, so only two starts were reported.
  EXPECT_TRUE(result.Cancelled);
  EXPECT_TRUE(result.Failures.isEmpty());
  EXPECT_EQ(result.Copied, QStringList{dir.filePath("out/first.wav")});
  EXPECT_EQ(Entries(dir.filePath("out")), QStringList{"first.wav"});
  EXPECT_EQ(recorder.Started.size(), 2);
}

TEST(Copier, ListWithoutAPathDoesNothing) {
  QTemporaryDir dir;
  Recorder recorder;
  Copier copier(System(), &recorder);
  const CopyResult result = copier.Copy({QString(), QString()}, dir.filePath("out"));
  EXPECT_TRUE(result.Copied.isEmpty());
  EXPECT_TRUE(result.Failures.isEmpty());
  // With no real path nothing starts and the destination is not even created.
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
  // The limit is set in a forked child so the test process keeps its own. The child reports
  // through its exit status, since its assertions would not reach the parent.
  const pid_t child = fork();
  if (child == 0) {
    // Ignoring SIGXFSZ turns a write past the limit into a write error instead of ending the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    // kChunkSize + 100 bytes lets the small file through but stops big.wav, three chunks long,
    // during its second chunk.
    rlimit limit{Copier::kChunkSize + 100, Copier::kChunkSize + 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    Copier copier(System());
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
  // Checked in the parent after the child ends: no partial big.wav remains.
  EXPECT_EQ(Entries(out), QStringList{"small.wav"});
}

TEST(Copier, KeepsPermissions) {
  QTemporaryDir dir;
  const QString source = dir.filePath("locked.ogg");
  ASSERT_TRUE(WriteFile(source, "x"));
  const auto permissions = QFileDevice::ReadOwner | QFileDevice::ReadGroup;
  ASSERT_TRUE(QFile::setPermissions(source, permissions));
  Copier copier(System());
  const CopyResult result = copier.Copy({source}, dir.filePath("out"));
  ASSERT_EQ(result.Copied.size(), 1);
  // Both sides are compared under the same mask.
  EXPECT_EQ(QFile::permissions(result.Copied[0]) & 0x7077, permissions & 0x7077);
}

}  // namespace
}  // namespace vorlind
