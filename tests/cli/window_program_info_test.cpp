// The window program's --help and --version: printed and ended without a display, as a terminal
// user or a packager's script runs them, and without touching the settings or the lock.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "support/fixtures.h"
#include "support/qt_print.h"

namespace vorlind::test {
namespace {

// One row of the option table: Name labels the test instance and its printout, Argument is passed
// first on the command line, and Expected must appear anywhere in standard output, not necessarily
// as the whole output.
struct TInfoCase {
  const char* Name;
  const char* Argument;
  const char* Expected;  // a line the output holds
};

// Lets gtest print a failing parameter by its Name instead of dumping the struct's bytes.
void PrintTo(const TInfoCase& c, std::ostream* out) { *out << c.Name; }

class WindowProgramInfoTest : public ::testing::TestWithParam<TInfoCase> {};

TEST_P(WindowProgramInfoTest, PrintsAndEndsWithoutADisplay) {
  QTemporaryDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // With every display variable removed the program could not open a window, so a passing run
  // shows the option was answered before any display was needed.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  // The config and runtime folders both point into the empty temporary folder, so any settings
  // file or lock written during the run is caught by the last check.
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  QProcess program;
  program.setProcessEnvironment(environment);
  // A path that does not exist follows the option; the run must still exit with 0, print the
  // expected text and write nothing to stderr.
  program.start(ProgramFolder() + QStringLiteral("vorlind"),
                {QString::fromLatin1(GetParam().Argument), QStringLiteral("/no/such/file")});
  const TProcessRun run = FinishProcess(program, 30000);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Out.contains(QString::fromLatin1(GetParam().Expected))) << run.Out.toStdString();
  EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
  // AllEntries with NoDotAndDotDot counts files and folders alike, so even an empty config folder
  // created by the program fails the test.
  EXPECT_TRUE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
      << "settings or a lock were written";
}

INSTANTIATE_TEST_SUITE_P(
    Options, WindowProgramInfoTest,
    ::testing::Values(TInfoCase{"Help", "--help", "Usage: vorlind [FILE|FOLDER]...\n"},
                      TInfoCase{"ShortHelp", "-h", "  -V, --version  show the version and exit\n"},
                      TInfoCase{"Version", "--version", "vorlind 1.0.0\n"},
                      TInfoCase{"ShortVersion", "-V", "vorlind 1.0.0\n"}),
    [](const auto& test) { return std::string(test.param.Name); });

}  // namespace
}  // namespace vorlind::test
