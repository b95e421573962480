// The installed program: cmake --install into a temporary prefix, then the installed vorlind-cli
// run from a folder of its own on real audio, and the desktop files and manual pages checked.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/tree_listing.h"

namespace vorlind::test {
namespace {

// stdout and stderr share one channel, so run.Out holds every message a failing program printed.
// An empty folder keeps the inherited working directory.
TProcessRun RunIn(const QString& program, const QStringList& arguments,
                  const QString& folder = {}) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  process.start(program, arguments);
  return FinishProcess(process);
}

// The static members hold one install: SetUpTestSuite fills them, SetUp fails every test whose
// install failed, and TearDownTestSuite removes the prefix.
class InstallTest : public ::testing::Test {
 protected:
  // One install serves every test: it is the slow part, and the tests only read it.
  static void SetUpTestSuite() {
    // QTemporaryDir deletes the prefix and all it holds when prefix_ is reset.
    prefix_ = std::make_unique<QTemporaryDir>();
    const QString cmake = QStringLiteral(VORLIND_CMAKE_COMMAND);
    // cmake --install reads the folder that ProgramFolder returns as its build tree and copies
    // everything under the temporary prefix.
    const TProcessRun run =
        RunIn(cmake, {"--install", ProgramFolder(), "--prefix", prefix_->path()});
    installOutput_ = run.Out;
    // The result is stored rather than asserted, so that SetUp can fail each test with the
    // install's output.
    installed_ = run.ExitCode == 0;
  }
  static void TearDownTestSuite() { prefix_.reset(); }

  // A fatal failure here keeps the test body from reading a missing or partial tree.
  void SetUp() override { ASSERT_TRUE(installed_) << installOutput_.toStdString(); }

  // Joins a path onto the prefix, e.g. "bin/vorlind-cli" gives <prefix>/bin/vorlind-cli. prefix_
  // is null until SetUpTestSuite has run.
  static QString Installed(const QString& relative) { return prefix_->filePath(relative); }

  static inline std::unique_ptr<QTemporaryDir> prefix_;
  static inline QString installOutput_;
  static inline bool installed_ = false;
};

TEST_F(InstallTest, ProgramsSitInTheirFolderWithPluginsAndAreLinkedIntoBin) {
  const QString programFolder = Installed("lib/vorlind");
  for (const QString name : {"vorlind", "vorlind-cli"}) {
    const QFileInfo program(programFolder + "/" + name);
    EXPECT_TRUE(program.isFile() && program.isExecutable()) << name.toStdString();
    const QFileInfo link(Installed("bin/" + name));
    // ASSERT stops at the first missing link, since the checks below read it.
    ASSERT_TRUE(link.isSymLink()) << name.toStdString();
    // Relative, so that the tree can be moved or staged with DESTDIR.
    EXPECT_EQ(QFile::symLinkTarget(link.filePath()), program.canonicalFilePath());
    // QFile::symLinkTarget gives an absolute path, so the link's literal text is read separately
    // to prove it is relative.
    const std::filesystem::path target =
        std::filesystem::read_symlink(link.filePath().toStdString());
    EXPECT_TRUE(target.is_relative()) << target;
  }
  // faac is a file of its own. Each other encoder is a link whose resolved target must be
  // executable, and a dangling link resolves to an empty path that fails.
  EXPECT_TRUE(QFileInfo(programFolder + "/plugins/faac").isExecutable());
  for (const char* name : {"lame", "opusenc", "flac", "oggenc"}) {
    const QFileInfo encoder(programFolder + "/plugins/" + name);
    EXPECT_TRUE(encoder.isSymLink()) << name;
    EXPECT_TRUE(QFileInfo(encoder.canonicalFilePath()).isExecutable()) << name;
  }
}

TEST_F(InstallTest, HelpIsInTheProgramFolderAndTheDocumentationFolder) {
  for (const QString page :
       {"index.html", "fill-player.html", "convert-folder.html", "options.html", "style.css"}) {
    EXPECT_TRUE(QFileInfo::exists(Installed("share/doc/vorlind/help/" + page)))
        << page.toStdString();
  }
  EXPECT_TRUE(QFileInfo::exists(Installed("share/man/man1/vorlind-cli.1")));
  EXPECT_TRUE(QFileInfo::exists(Installed("share/icons/hicolor/scalable/apps/vorlind.svg")));
  // ProgramFolder ends with a separator. Expectations above still count after the skip.
  if (!QFileInfo::exists(ProgramFolder() + "Vorlind.chm"))
    GTEST_SKIP() << "no CHM compiler when built: the help is HTML only";
  QFile chm(Installed("lib/vorlind/Vorlind.chm"));
  ASSERT_TRUE(chm.open(QIODevice::ReadOnly));
  const QByteArray content = chm.readAll();
  // ITSF is the signature that opens a compiled help file.
  EXPECT_TRUE(content.startsWith("ITSF"));
  // The directory of a compiled help file names its pages in plain text.
  EXPECT_TRUE(content.contains("/convert-folder.html"));
}

// What bash offers after the words of a command line, the last one being completed.
QStringList Completions(const QString& script, const QStringList& words, const QString& folder) {
  QString quoted;
  // Single quotes keep an empty last word as an element of COMP_WORDS. For {"vorlind-cli", "-c",
  // ""}, COMP_CWORD is 2 and points at that empty word.
  for (const QString& word : words) quoted += " '" + word + "'";
  // Sources the script and calls _vorlind_cli directly, as bash would on Tab, then prints
  // COMPREPLY one entry per line.
  const QString program = "source '" + script + "'; COMP_WORDS=(" + quoted +
                          "); COMP_CWORD=" + QString::number(words.size() - 1) +
                          "; _vorlind_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
  QProcess bash;
  // File and folder names are completed relative to this folder.
  bash.setWorkingDirectory(folder);
  // --norc and --noprofile keep the user's own shell setup out of the result.
  bash.start("bash", {"--norc", "--noprofile", "-c", program});
  const TProcessRun run = FinishProcess(bash);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  // Dropping empty lines turns an empty COMPREPLY into an empty list. Sorting makes the result
  // independent of the order bash produced.
  QStringList offered = run.Out.split('\n', Qt::SkipEmptyParts);
  offered.sort();
  return offered;
}

TEST_F(InstallTest, BashCompletesEveryOptionTheirValuesAndFiles) {
  const QString script = Installed("share/bash-completion/completions/vorlind-cli");
  ASSERT_TRUE(QFileInfo::exists(script));
  if (QStandardPaths::findExecutable("bash").isEmpty()) GTEST_SKIP() << "bash is not installed";
  QTemporaryDir work;
  // A folder and a file that share the prefix M let the cases tell folder-only completion (-o)
  // from file completion.
  QDir().mkpath(work.filePath("Music"));
  ASSERT_TRUE(WriteFile(work.filePath("Mix.ogg"), "x"));
  struct Case {
    QStringList Words;
    QStringList Offered;
  };
  // Each case pairs the words typed with the sorted offers. After "--", a word starting with "-"
  // gets no option names.
  const Case cases[] = {
      {{"vorlind-cli", "--con"}, {"--convert"}},
      {{"vorlind-cli", "-c", ""}, {"aac", "flac", "m4a", "mp3", "ogg", "opus", "wav"}},
      {{"vorlind-cli", "-t", "o"}, {"ogg", "opus"}},
      {{"vorlind-cli", "-e", ""}, {"new", "overwrite", "skip", "update"}},
      {{"vorlind-cli", "--if-exists=u"}, {"update"}},
      {{"vorlind-cli", "-o", ""}, {"Music"}},
      {{"vorlind-cli", "M"}, {"Mix.ogg", "Music"}},
      {{"vorlind-cli", "--", "-"}, {}},
  };
  for (const Case& c : cases) {
    // Adds the typed words to each failure, since the cases have no names.
    SCOPED_TRACE(c.Words.join(' ').toStdString());
    EXPECT_EQ(Completions(script, c.Words, work.path()), c.Offered);
  }
  // Every option the installed program's help names is offered.
  const QStringList offered = Completions(script, {"vorlind-cli", "-"}, work.path());
  // The installed program's --help is the list to check against, so an option added without
  // completion fails here.
  const TProcessRun help = RunIn(Installed("bin/vorlind-cli"), {"--help"});
  // Matches help lines indented by two spaces. "  -c, --convert" gives c and --convert; "
  // --seed" gives only --seed, because " *" takes the extra spaces.
  static const QRegularExpression option("^  (?:-(\\w), )? *(--[\\w-]+)",
                                         QRegularExpression::MultilineOption);
  int named = 0;
  for (auto it = option.globalMatch(help.Out); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    EXPECT_TRUE(offered.contains(match.captured(2))) << match.captured(2).toStdString();
    if (!match.captured(1).isEmpty()) {
      // A short letter must be offered with its dash, e.g. c as "-c".
      EXPECT_TRUE(offered.contains("-" + match.captured(1))) << match.captured(1).toStdString();
    }
    ++named;
  }
  // If the pattern stopped matching the help layout, the loop would check nothing; this bound
  // catches that.
  EXPECT_GT(named, 20);
}

struct TFormatCase {
  const char* Format;
  const char* Extension;
};

// Names a case by its format in gtest's messages.
void PrintTo(const TFormatCase& c, std::ostream* out) { *out << c.Format; }

// Inherits the install fixture, so each format runs against the installed tree.
class InstalledCliTest : public InstallTest, public ::testing::WithParamInterface<TFormatCase> {};

TEST_P(InstalledCliTest, ConvertsRealAudioWhenStartedFromAnotherFolder) {
  QTemporaryDir work;
  ASSERT_TRUE(MakeTone(work.filePath("tone.ogg"), 2.0, {"-c:a", "libvorbis"}));
  // Relative paths from the working folder; the encoders come from the program's own folder.
  const TProcessRun run =
      RunIn(Installed("bin/vorlind-cli"), {"tone.ogg", "-o", "out", "-c", GetParam().Format, "-q"},
            work.path());
  ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString();
  const QString output = work.filePath(QStringLiteral("out/tone.") + GetParam().Extension);
  ASSERT_TRUE(QFileInfo(output).size() > 0) << run.Out.toStdString();
  EXPECT_NEAR(ProbeDuration(output), 2.0, 0.15);
  // 2 s at 44100 Hz, 2 channels, 2 bytes a sample: 2×44100×2×2 = 352800 bytes. The 5% tolerance is
  // 17640 bytes.
  const qint64 expected = 2 * 44100 * 2 * 2;
  EXPECT_NEAR(double(DecodedBytes(output)), double(expected), expected * 0.05);
}

// Each instance is named after its format, e.g. the suffix /mp3.
INSTANTIATE_TEST_SUITE_P(Formats, InstalledCliTest,
                         ::testing::Values(TFormatCase{"mp3", "mp3"}, TFormatCase{"aac", "aac"}),
                         [](const auto& test) { return std::string(test.param.Format); });

TEST_F(InstallTest, DesktopEntryValidatesAndListsTheAudioTypesTheProgramReads) {
  const QString entry = Installed("share/applications/vorlind.desktop");
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  const QString text = QString::fromUtf8(file.readAll());
  // No Path=: started from the menu, the file dialogs open in the user's home; the program
  // finds its help through its own folder.
  EXPECT_FALSE(text.contains("\nPath=")) << text.toStdString();
  EXPECT_TRUE(text.contains("\nIcon=vorlind\n"));
  EXPECT_TRUE(text.contains("\nExec=vorlind %F\n"));
  const qsizetype mimeAt = text.indexOf("\nMimeType=");
  ASSERT_GE(mimeAt, 0);
  // mimeAt points at the newline, so +10 skips all ten characters of "\nMimeType=". The rest of
  // that line, split on ';', gives the types.
  const QStringList types = text.mid(mimeAt + 10).section('\n', 0, 0).split(';');
  for (const QString type : {"audio/mpeg", "audio/flac", "audio/ogg", "audio/x-wav", "audio/mp4",
                             "audio/aac", "audio/x-ms-wma", "audio/opus"})
    EXPECT_TRUE(types.contains(type)) << type.toStdString();
  const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
  // The content checks above still count when the validator is absent.
  if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed";
  const TProcessRun run = RunIn(validator, {entry});
  EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString();
  // Any output at all fails the test, warnings included, not only a failing exit code.
  EXPECT_TRUE(run.Out.trimmed().isEmpty()) << run.Out.toStdString();
}

TEST_F(InstallTest, AppStreamMetadataValidatesAndNamesTheEntry) {
  const QString metainfo = Installed("share/metainfo/com.kestrune.Vorlind.metainfo.xml");
  QFile file(metainfo);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.contains("<launchable type=\"desktop-id\">vorlind.desktop</launchable>"));
  const QString validator = QStandardPaths::findExecutable("appstreamcli");
  if (validator.isEmpty()) GTEST_SKIP() << "appstreamcli is not installed (package appstream)";
  // --no-net keeps validation from reaching the network.
  const TProcessRun run = RunIn(validator, {"validate", "--no-net", metainfo});
  EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString();
  // Lines marked E: or W: fail the test, so warnings count as well as errors.
  EXPECT_FALSE(run.Out.contains("E: ") || run.Out.contains("W: ")) << run.Out.toStdString();
}

class InstalledManualPageTest : public InstallTest,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(InstalledManualPageTest, FormatsWithoutWarnings) {
  const QString page = Installed(QStringLiteral("share/man/man1/") + GetParam());
  ASSERT_TRUE(QFileInfo::exists(page)) << GetParam();
  const QString groff = QStandardPaths::findExecutable("groff");
  if (groff.isEmpty()) GTEST_SKIP() << "groff is not installed";
  const TProcessRun run = RunIn(groff, {"-man", "-ww", "-z", "-rCHECKSTYLE=3", page});
  EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString();
  EXPECT_TRUE(run.Out.trimmed().isEmpty()) << run.Out.toStdString();
}

// The window's program and its command-line front end, each with its page.
INSTANTIATE_TEST_SUITE_P(
    Pages, InstalledManualPageTest, ::testing::Values("vorlind.1", "vorlind-cli.1"),
    [](const auto& test) {
      // Test names take only letters, digits and underscores, so "vorlind-cli.1" becomes
      // "vorlindcli" and "vorlind.1" becomes "vorlind".
      return QString::fromLatin1(test.param).section('.', 0, 0).remove('-').toStdString();
    });

}  // namespace
}  // namespace vorlind::test
