// File information and the found-file handler's bookkeeping, on real files.
#include "core/batch/file_info.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <ostream>

#include "core/engine/job_state.h"

// Lets gtest print QString values in failure messages; QString lives in the global namespace, so
// argument-dependent lookup finds this function there.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace vorlind {
namespace {

// Writes text to path after creating missing parent folders.
void WriteText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// The open command comes from the caller's lookup, asked with the extension as written; never
// for a name without one nor for ".exe" in any case.
TEST(GetFileInfo, TakesTheOpenCommandFromTheCallersLookup) {
  QStringList asked;
  // Records every extension it is asked for and answers only for ".FLAC" exactly as written.
  const OpenCommandLookup lookup = [&asked](const QString& ext) {
    asked << ext;
    return ext == ".FLAC" ? QStringLiteral("player %U") : QString();
  };
  EXPECT_EQ(GetFileInfo("/music/a.FLAC", lookup).OpenCommand, "player %U");
  EXPECT_EQ(GetFileInfo("/music/b.ogg", lookup).OpenCommand, "");
  for (const char* file : {"/programs/SETUP.EXE", "/programs/setup.exe", "/music/README", ""}) {
    EXPECT_EQ(GetFileInfo(file, lookup).OpenCommand, "") << file;
  }
  // Only the two names with a usable extension reached the lookup; ".EXE" in either case, the name
  // without an extension and the empty path did not.
  EXPECT_EQ(asked, QStringList({".FLAC", ".ogg"}));
  EXPECT_EQ(GetFileInfo("/music/a.FLAC").OpenCommand, "");  // no lookup given
}

TEST(GetFileInfo, SplitsTheNameIntoItsParts) {
  struct Case {
    QString File;
    QString Name, NameOnly, Ext, Path, Drive;
  };
  // Ext keeps its dot, and a leading-dot name is all extension with an empty NameOnly; a dot in a
  // folder name does not count. Path keeps its trailing separator and is empty for a relative
  // name; Drive is set only for the "//server/share" form.
  const Case cases[] = {
      {"/music/Song.Title.mp3", "Song.Title.mp3", "Song.Title", ".mp3", "/music/", ""},
      {"/music/README", "README", "README", "", "/music/", ""},
      {"/music/.hidden", ".hidden", "", ".hidden", "/music/", ""},
      {"/music.d/track", "track", "track", "", "/music.d/", ""},
      {"relative.ogg", "relative.ogg", "relative", ".ogg", "", ""},
      {"/a.wav", "a.wav", "a", ".wav", "/", ""},
      {"//server/share/dir/a.wav", "a.wav", "a", ".wav", "//server/share/dir/", "//server/share"},
  };
  for (const Case& c : cases) {
    const TFileInfo info = GetFileInfo(c.File);
    EXPECT_EQ(info.Name, c.Name) << c.File.toStdString();
    EXPECT_EQ(info.NameOnly, c.NameOnly) << c.File.toStdString();
    EXPECT_EQ(info.Ext, c.Ext) << c.File.toStdString();
    EXPECT_EQ(info.Path, c.Path) << c.File.toStdString();
    EXPECT_EQ(info.Drive, c.Drive) << c.File.toStdString();
    EXPECT_EQ(info.ShortName, "");
    EXPECT_EQ(info.ShortPath, "");
  }
}

TEST(GetFileInfo, MissingPathKeepsItsNamePartsOnly) {
  QTemporaryDir dir;
  const QString path = dir.filePath("gone.mp3");
  // A path that does not exist still yields its name parts, with every flag false and size and
  // times zero.
  const TFileInfo info = GetFileInfo(path);
  EXPECT_FALSE(info.Exists);
  EXPECT_EQ(info.Size, 0);
  EXPECT_EQ(info.Name, "gone.mp3");
  EXPECT_EQ(info.Path, dir.path() + "/");
  EXPECT_FALSE(info.Hidden || info.ReadOnly || info.SysFile || info.Archive);
  EXPECT_EQ(info.Modified, 0);
  EXPECT_EQ(info.Accessed, 0);
}

TEST(GetFileInfo, SizeAboveFourGiBOnASparseFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("big.wav");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const qint64 fiveGiB = 5LL * 1024 * 1024 * 1024;
  // resize makes a sparse 5 GiB file without writing its bytes, a size that needs more than 32
  // bits.
  ASSERT_TRUE(file.resize(fiveGiB));
  file.close();

  const TFileInfo info = GetFileInfo(path);
  EXPECT_TRUE(info.Exists);
  EXPECT_EQ(info.Size, 5368709120LL);

  TJobState state;
  // Both lists are optionals and are engaged before anything is appended.
  state.FoundFiles.emplace();
  state.FoundSizes.emplace();
  AppendFoundFile(state, path);
  // The found size is stored as decimal text.
  EXPECT_EQ(*state.FoundSizes, QStringList({"5368709120"}));
}

TEST(GetFileInfo, FlagsAndTimes) {
  QTemporaryDir dir;
  const QString hidden = dir.filePath(".secret.ogg");
  WriteText(hidden, "abc");
  TFileInfo info = GetFileInfo(hidden);
  EXPECT_TRUE(info.Exists);
  // Hidden comes from the leading dot of the name.
  EXPECT_TRUE(info.Hidden);
  EXPECT_FALSE(info.ReadOnly);
  EXPECT_FALSE(info.SysFile);
  EXPECT_FALSE(info.Archive);
  EXPECT_EQ(info.Size, 3);

  const QString locked = dir.filePath("locked.ogg");
  WriteText(locked, "abcd");
  QFile::setPermissions(locked, QFile::ReadOwner);
  const QDateTime stamp(QDate(2020, 1, 2), QTime(3, 4, 5, 500));
  {
    QFile file(locked);
    // Opened read-only, since the owner can no longer write the file; the modification time is set
    // through this handle.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
  }
  info = GetFileInfo(locked);
  EXPECT_TRUE(info.ReadOnly);
  EXPECT_FALSE(info.Hidden);
  // 2020-01-02 is day 43832 of the OLE calendar.
  EXPECT_NEAR(info.Modified, 43832 + (3 * 3600 + 4 * 60 + 5.5) / 86400.0, 1e-8);
  // Accessed is checked only against a loose lower bound.
  EXPECT_GT(info.Accessed, 43000);

  // A folder exists and reports size 0.
  info = GetFileInfo(dir.path());
  EXPECT_TRUE(info.Exists);
  EXPECT_EQ(info.Size, 0);
  EXPECT_FALSE(info.SysFile);

  // A device file is marked SysFile.
  info = GetFileInfo("/dev/null");
  EXPECT_TRUE(info.Exists);
  EXPECT_TRUE(info.SysFile);
}

TEST(FileTimeToDateTime, GivesLocalOleDates) {
  const QDateTime local(QDate(2021, 6, 15), QTime(12, 30, 15, 500));
  // Turns the local moment into the file time the function takes: milliseconds shifted by the
  // fixed epoch offset, then multiplied by 10000 for 100-nanosecond ticks.
  const qint64 fileTime = (local.toMSecsSinceEpoch() + 11644473600000LL) * 10000;
  EXPECT_NEAR(FileTimeToDateTime(fileTime), 44362 + (12 * 3600 + 30 * 60 + 15.5) / 86400.0, 1e-8);
}

TEST(FoundFile, AppendsPathAndSizeAtTheSamePositions) {
  QTemporaryDir dir;
  const QString rock = dir.filePath("Music/Rock");
  WriteText(rock + "/one.mp3", QByteArray(1234, 'x'));
  WriteText(rock + "/two.mp3", "");
  TJobState state;
  state.FoundFiles.emplace();
  state.FoundSizes.emplace();
  for (const char* name : {"/one.mp3", "/two.mp3", "/vanished.mp3"}) {
    // Each call appends the path and its size at the same index, with "0" for a file that no
    // longer exists; the status text quotes the file's folder.
    AppendFoundFile(state, rock + name);
    EXPECT_EQ(ScanningFolderText(rock + name), "Scanning folder \"" + rock + "\"");
  }
  EXPECT_EQ(*state.FoundFiles,
            QStringList({rock + "/one.mp3", rock + "/two.mp3", rock + "/vanished.mp3"}));
  EXPECT_EQ(*state.FoundSizes, QStringList({"1234", "0", "0"}));
}

TEST(FoundFile, StatusTextKeepsOnlyTheRootsSeparator) {
  // The root keeps its separator while other folders lose the trailing one, and a path ending in a
  // separator names that folder itself.
  EXPECT_EQ(ScanningFolderText("/a.mp3"), "Scanning folder \"/\"");
  EXPECT_EQ(ScanningFolderText("/music/a.mp3"), "Scanning folder \"/music\"");
  EXPECT_EQ(ScanningFolderText("/music/album.wav/"), "Scanning folder \"/music/album.wav\"");
}

}  // namespace
}  // namespace vorlind
