// scripts/check-core on copies of the real core: it passes the tree as it is and lists every
// include that reaches outside the standard library, Qt Core and the core.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>

#include "support/qt_print.h"
#include "support/tree_listing.h"

namespace vorlind {
namespace {

const QString kRoot = QStringLiteral(VORLIND_TEST_SOURCE_DIR "/..");

struct Check {
  int ExitCode = -1;
  QString Err;
};

Check RunCheck(const QString& root) {
  QProcess process;
  process.start(kRoot + "/scripts/check-core", {root});
  EXPECT_TRUE(process.waitForFinished(120000));
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardError())};
}

// A temporary tree holding a copy of the real src/core.
struct CoreCopy {
  QTemporaryDir dir;
  CoreCopy() {
    std::filesystem::create_directories(dir.filePath("src").toStdString());
    std::filesystem::copy((kRoot + "/src/core").toStdString(),
                          dir.filePath("src/core").toStdString(),
                          std::filesystem::copy_options::recursive);
  }
};

TEST(CheckCore, TheCoreAsItIsPasses) {
  const Check check = RunCheck(kRoot);
  EXPECT_EQ(check.ExitCode, 0) << check.Err.toStdString();
  EXPECT_EQ(check.Err, "");
}

struct Case {
  const char* Include;  // as written after "#include "
  bool Allowed;
};

// Each include is added as line 3 of a new source file in a copy of the core.
TEST(CheckCore, ListsEveryIncludeFromOutsideTheStandardLibraryQtCoreAndTheCore) {
  const Case cases[] = {
      {"<QWidget>", false},
      {"<QtGui/QImage>", false},
      {"<QtWidgets/QLabel>", false},
      {"<unistd.h>", false},
      {"<fcntl.h>", false},
      {"<sys/stat.h>", false},
      {"<stdio.h>", false},
      {"<libavformat/avformat.h>", false},
      {"<taglib/tag.h>", false},
      {"\"backends/system/desktop_session.h\"", false},
      {"\"core/../gui/main_window.h\"", false},
      {"\"core/no_such_header.h\"", false},
      {"PLATFORM_HEADER", false},
      {"<QString>", true},
      {"<QMimeDatabase>", true},
      {"<QtCore/QFile>", true},
      {"<qglobal.h>", true},
      {"<cstdio>", true},
      {"<filesystem>", true},
      {"<span>", true},
      {"\"core/ports.h\"", true},
      {"\"version_info.h\"", true},
  };
  CoreCopy copy;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Include);
    const QString probe = copy.dir.filePath("src/core/engine/probe.cpp");
    // Indented and inside a condition, as platform includes tend to be.
    ASSERT_TRUE(test::WriteFile(
        probe,
        QByteArray("// probe\n#if defined(__linux__)\n  #  include ") + c.Include + "\n#endif\n"));
    const Check check = RunCheck(copy.dir.path());
    if (c.Allowed) {
      EXPECT_EQ(check.ExitCode, 0);
      EXPECT_EQ(check.Err, "");
      continue;
    }
    EXPECT_EQ(check.ExitCode, 1);
    const QStringList lines = check.Err.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << check.Err.toStdString();
    EXPECT_EQ(lines[0], "src/core/engine/probe.cpp:3: " + QString::fromUtf8(c.Include));
    EXPECT_TRUE(lines[1].startsWith("scripts/check-core: 1 include(s) above"))
        << lines[1].toStdString();
  }
}

// Every offender is listed in file and line order, in headers as in sources.
TEST(CheckCore, ListsEveryOffenderInOrder) {
  CoreCopy copy;
  ASSERT_TRUE(test::WriteFile(copy.dir.filePath("src/core/files/zz.h"),
                              "#pragma once\n#include <QString>\n#include <QWidget>\n"));
  ASSERT_TRUE(test::WriteFile(copy.dir.filePath("src/core/batch/aa.cpp"),
                              "#include <unistd.h>\n#include <cstdio>\n#include <sys/stat.h>\n"));
  const Check check = RunCheck(copy.dir.path());
  EXPECT_EQ(check.ExitCode, 1);
  const QStringList lines = check.Err.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 4) << check.Err.toStdString();
  EXPECT_EQ(lines.mid(0, 3), QStringList({"src/core/batch/aa.cpp:1: <unistd.h>",
                                          "src/core/batch/aa.cpp:3: <sys/stat.h>",
                                          "src/core/files/zz.h:3: <QWidget>"}));
  EXPECT_TRUE(lines[3].startsWith("scripts/check-core: 3 include(s) above"))
      << lines[3].toStdString();
}

}  // namespace
}  // namespace vorlind
