// The link and version labels, the About dialogs, and the menu, link and toolbar of the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QEnterEvent>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <vector>

#include "gui/about_dialog.h"
#include "gui/about_lame_dialog.h"
#include "gui/hl_label.h"
#include "gui/main_window.h"
#include "gui/ver_label.h"
#include "gui/web_links.h"
#include "support/fixtures.h"
#include "version_info.h"

namespace vorlind {
namespace {

// Sends a synthetic enter event at (2,2) straight to the widget, so the hover handling runs
// without a real pointer on the offscreen platform.
void Enter(QWidget* widget) {
  QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(widget, &event);
}

void Leave(QWidget* widget) {
  QEvent event(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &event);
}

// The hover colours of the link label are set through the WindowText role of its palette, so that
// is the role read back.
QColor TextColour(const QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

// The offscreen platform warns at every opacity step; the value is still kept and read back.
QtMessageHandler gPreviousHandler = nullptr;
// Drops only the offscreen opacity warning and forwards every other message to the handler that
// was installed before; if there was none, other messages are dropped too.
void QuietOpacity(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QStringLiteral("does not support setting window opacity"))) return;
  if (gPreviousHandler) gPreviousHandler(type, context, message);
}

class AboutDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing the stored settings makes each test see a first start.
    QSettings(QStringLiteral("Kestrune"), QStringLiteral("Vorlind")).clear();
    // The previous handler is kept in the global so the plain function above can forward to it and
    // TearDown can put it back.
    gPreviousHandler = qInstallMessageHandler(QuietOpacity);
  }
  void TearDown() override { qInstallMessageHandler(gPreviousHandler); }
};

// With the second record the first two fields are empty, so the caption takes "Vorlind" and not
// the later "1.0"; with every field empty the caption is still replaced, by "Version: ", and
// ShowVersion reports false.
TEST_F(AboutDialogsTest, VersionLabelTakesTheFirstValueFound) {
  struct Case {
    QStringList Record;
    QString Caption;
    bool Found;
  };
  const std::vector<Case> cases = {
      {TmVerLabel::CompiledVersionRecord(),
       QStringLiteral("Version: ") + QString::fromLatin1(version::kFileVersion), true},
      {{QString(), QString(), QStringLiteral("Vorlind"), QStringLiteral("1.0")},
       QStringLiteral("Version: Vorlind"),
       true},
      {{QString(), QString(), QString(), QString()}, QStringLiteral("Version: "), false},
  };
  for (const Case& c : cases) {
    TmVerLabel label;
    // Set before the record so each case shows that the designed text is overwritten, even when no
    // version is found.
    label.setText(QStringLiteral("as designed"));
    label.SetVersionRecord(c.Record);
    EXPECT_EQ(label.ShowVersion(), c.Found);
    EXPECT_EQ(label.text(), c.Caption);
  }
}

// Normal opens nothing and is not underlined, URL opens the caption as given, Mail opens it with a
// mailto: prefix; every kind emits Clicked once, and the bold set beforehand is cleared by
// SetLType.
TEST_F(AboutDialogsTest, LinkLabelOpensByItsKindAndColoursOnHover) {
  struct Case {
    THLLabel::TLType Type;
    QString Caption;
    QUrl Opened;
    bool Underlined;
  };
  const std::vector<Case> cases = {
      {THLLabel::TLType::Normal, QStringLiteral("Visit us"), QUrl(), false},
      {THLLabel::TLType::URL, QStringLiteral("https://example.org/a"),
       QUrl(QStringLiteral("https://example.org/a")), true},
      {THLLabel::TLType::Mail, QStringLiteral("help@example.org"),
       QUrl(QStringLiteral("mailto:help@example.org")), true},
  };
  for (const Case& c : cases) {
    THLLabel label(c.Caption);
    label.resize(200, 16);
    QFont styled = label.font();
    styled.setBold(true);
    label.setFont(styled);
    label.SetLType(c.Type);
    EXPECT_EQ(label.font().underline(), c.Underlined);
    EXPECT_FALSE(label.font().bold());
    std::vector<QUrl> opened;
    // Opener replaces the real opening of the URL, so clicks are recorded instead of starting a
    // browser or mail program.
    label.Opener = [&](const QUrl& url) { opened.push_back(url); };
    int clicks = 0;
    QObject::connect(&label, &THLLabel::Clicked, [&] { ++clicks; });
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    if (c.Opened.isEmpty())
      EXPECT_TRUE(opened.empty());
    else
      EXPECT_EQ(opened, std::vector<QUrl>{c.Opened});
  }

  THLLabel label(QStringLiteral("link"));
  label.SetTextColour(Qt::darkGreen);
  label.SetFontColorOut(Qt::red);  // stored only: nothing changes until the mouse moves
  EXPECT_EQ(TextColour(&label), QColor(Qt::darkGreen));
  Enter(&label);
  EXPECT_TRUE(label.MouseIsOver());
  // Hovering shows yellow whatever text colour was set; leaving applies the stored out colour,
  // red, not the earlier dark green.
  EXPECT_EQ(TextColour(&label), QColor(Qt::yellow));
  Leave(&label);
  EXPECT_EQ(TextColour(&label), QColor(Qt::red));
}

// Opening About disables the main window and shows an enabled dialog with no close button; OK
// fades it out, hides it, resets its opacity to 1.0 and enables the window again.
TEST_F(AboutDialogsTest, AboutShowsTheVersionAndFadesOutToFullOpacityAgain) {
  TfmMain window;
  window.show();
  window.findChild<QAction*>(QStringLiteral("NAbout"))->trigger();
  TfmAbout* about = window.AboutDialog();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_FALSE(window.isEnabled());
  EXPECT_TRUE(about->isEnabled());
  EXPECT_EQ(about->windowTitle(), QStringLiteral("About..."));
  EXPECT_FALSE(about->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(about->VersionLabel()->text(),
            QStringLiteral("Version: ") + QString::fromLatin1(version::kFileVersion));

  // Starting at full opacity, any fade step below 1 lowers the minimum.
  qreal lowest = 1.0;
  // Watch the fade from inside it: every step processes pending events.
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout,
                   [&] { lowest = qMin(lowest, about->windowOpacity()); });
  // A zero-interval timer fires on every pass of the event loop, and the fade runs within click(),
  // so the lambda samples the opacity in the middle of the fade.
  watcher.start(0);
  about->OkButton()->click();
  watcher.stop();
  EXPECT_LT(lowest, 1.0);
  EXPECT_FALSE(about->isVisible());
  EXPECT_DOUBLE_EQ(about->windowOpacity(), 1.0);
  EXPECT_TRUE(window.isEnabled());

  // Each opening is a new dialog, fully opaque.
  window.findChild<QAction*>(QStringLiteral("NAbout"))->trigger();
  EXPECT_NE(window.AboutDialog(), nullptr);
  EXPECT_DOUBLE_EQ(window.AboutDialog()->windowOpacity(), 1.0);
  // Escape closes the second dialog the same way and must also enable the main window again.
  QTest::keyClick(window.AboutDialog(), Qt::Key_Escape);
  EXPECT_FALSE(window.AboutDialog()->isVisible());
  EXPECT_TRUE(window.isEnabled());
}

// With a banner that holds a version word the result is the token after it, 3.100; without one the
// whole first line comes back; empty output gives an empty string.
TEST_F(AboutDialogsTest, AboutLameShowsTheVersionOfTheLameVorlindRuns) {
  EXPECT_EQ(TfmAboutLame::VersionFromOutput(
                QStringLiteral("LAME 64bits version 3.100 (http://lame.sf.net)\n\nmore\n")),
            QStringLiteral("3.100"));
  EXPECT_EQ(TfmAboutLame::VersionFromOutput(QStringLiteral("odd banner\nx")),
            QStringLiteral("odd banner"));
  EXPECT_EQ(TfmAboutLame::VersionFromOutput(QString()), QString());

  // Runs the built encoder directly and parses its banner, so the expected value does not depend
  // on AskVersion itself.
  const QString lame = test::ProgramFolder() + QStringLiteral("plugins/lame");
  QProcess direct;
  direct.start(lame, {QStringLiteral("--version")});
  ASSERT_TRUE(direct.waitForFinished(10000));
  const QString expected =
      TfmAboutLame::VersionFromOutput(QString::fromLocal8Bit(direct.readAll()));
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(TfmAboutLame::AskVersion(lame), expected);
  // A program that cannot start yields an empty string.
  EXPECT_TRUE(TfmAboutLame::AskVersion(QStringLiteral("/nonexistent/lame")).isEmpty());

  TfmMain window;
  window.show();
  window.findChild<QAction*>(QStringLiteral("NAboutLame"))->trigger();
  TfmAboutLame* dialog = window.AboutLameDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(window.isEnabled());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("About LAME"));
  // The test program's own folder is not the program folder: ask for the built program's lame.
  TfmAboutLame built(&window, lame);
  EXPECT_EQ(built.VersionLabel()->text(), expected);
  dialog->OkButton()->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(window.isEnabled());
}

// The current folder is switched to an empty temporary folder before the window is built, and Help
// must open Vorlind.chm inside it.
TEST_F(AboutDialogsTest, HelpOpensTheFileInTheCurrentFolder) {
  QTemporaryDir elsewhere;
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
  TfmMain window;
  std::vector<QUrl> opened;
  window.OpenUrl = [&](const QUrl& url) { opened.push_back(url); };
  QAction* help = window.findChild<QAction*>(QStringLiteral("NHelp"));
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
  help->trigger();
  // Put back before the assertions, so a failing ASSERT does not leave the process in a temporary
  // folder that is deleted on return.
  QDir::setCurrent(before);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toLocalFile(),
            QDir(elsewhere.path()).filePath(QStringLiteral("Vorlind.chm")));
}

TEST_F(AboutDialogsTest, LinkAndToolbarShowTheirTextsAndPutBackReady) {
  TfmMain window;
  window.show();
  std::vector<QUrl> opened;
  window.OpenUrl = [&](const QUrl& url) { opened.push_back(url); };
  auto* link = window.findChild<THLLabel*>(QStringLiteral("lbl1"));
  ASSERT_NE(link, nullptr);
  // A status other than "Ready" is set first, which shows that leaving the link sets "Ready"
  // rather than restoring the previous text.
  window.SetStatusText(QStringLiteral("Converting 3 of 9"));
  Enter(link);
  EXPECT_EQ(window.StatusText(), QString::fromLatin1(web_links::kHomePage));
  // The hover colour is navy (0,0,128); after leaving the link is blue.
  EXPECT_EQ(TextColour(link), QColor(0, 0, 128));
  Leave(link);
  EXPECT_EQ(window.StatusText(), QStringLiteral("Ready"));
  EXPECT_EQ(TextColour(link), QColor(Qt::blue));
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(40, 8));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl(QString::fromLatin1(web_links::kHomePage)));

  // The buttons map in this order to kProducts entries 0, 1 and 2, so btn4Button is the second
  // product.
  const char* buttons[3] = {"btn1Button", "btn4Button", "btn2Button"};
  for (int i = 0; i < 3; ++i) {
    auto* button = window.findChild<QWidget*>(QString::fromLatin1(buttons[i]));
    ASSERT_NE(button, nullptr);
    Enter(button);
    EXPECT_EQ(window.StatusText(), QString::fromLatin1(web_links::kProducts[i].Description));
    Leave(button);
    EXPECT_EQ(window.StatusText(), QStringLiteral("Ready"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened.back(), QUrl(QString::fromLatin1(web_links::kProducts[i].Page)));
  }
}

}  // namespace
}  // namespace vorlind
