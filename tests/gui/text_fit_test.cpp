// Every caption of every window shows whole: the windows are rendered offscreen with the fonts
// installed (Liberation Sans standing in for Arial) and, for the shrink-to-fit fallback, with
// DejaVu Sans alone, at scale factors 1 and 2. Each case runs in a child process, because the
// scale factor and the font set are fixed when a process's application starts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "core/engine/formats.h"
#include "core/engine/job_state.h"
#include "gui/about_dialog.h"
#include "gui/about_lame_dialog.h"
#include "gui/main_window.h"
#include "gui/progress_window.h"
#include "gui/source_list.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/qt_print.h"

namespace vorlind {
namespace {

// Drops trailing whitespace so blanks at the end don't count against the caption's room. For
// example, "Start  " is measured as "Start". Leading spaces stay.
QString Shown(const QString& text) {
  QString shown = text;
  while (!shown.isEmpty() && shown.back().isSpace()) shown.chop(1);
  return shown;
}

// Measures with TextShowMnemonic so a shortcut ampersand is not counted as a drawn character. The
// measurement uses the widget's own font.
int TextWidth(const QWidget* widget, const QString& text) {
  return widget->fontMetrics().size(Qt::TextShowMnemonic, Shown(text)).width();
}

// Builds the failure label: window and widget names, the caption, and the font family and pixel
// size actually resolved. A failure therefore shows which font the fallback picked.
std::string Where(const QWidget* widget, const QString& text) {
  return (widget->window()->objectName() + "/" + widget->objectName() + " \"" + text + "\" in " +
          QFontInfo(widget->font()).family() + " " +
          QString::number(QFontInfo(widget->font()).pixelSize()) + "px")
      .toStdString();
}

// The caption ends before any control to its right on the same row.
void ExpectClearOfNeighbours(const QWidget* widget, int textRight) {
  // Geometry is in parent coordinates, so the siblings found below can be compared with it
  // directly.
  const QRect own = widget->geometry();
  for (const QObject* child : widget->parentWidget()->children()) {
    const auto* other = qobject_cast<const QWidget*>(child);
    if (!other || other == widget || other->isWindow() || other->isHidden()) continue;
    const QRect theirs = other->geometry();
    // Neighbours are visible, non-window siblings that overlap this widget vertically and start
    // right of its left edge. The text must end strictly before each one's left edge.
    if (theirs.top() > own.bottom() || theirs.bottom() < own.top() || theirs.x() <= own.x())
      continue;
    EXPECT_LT(textRight, theirs.x())
        << Where(widget, QString()) << " runs into " << other->objectName().toStdString();
  }
}

void ExpectItemsFit(const QComboBox* list) {
  QStyleOptionComboBox option;
  option.initFrom(list);
  // The room is the edit field of the closed combo box as the style lays it out. Every item, not
  // only the current one, must fit there.
  const int room =
      list->style()
          ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list)
          .width();
  for (int i = 0; i < list->count(); ++i)
    EXPECT_LE(TextWidth(list, list->itemText(i)), room) << Where(list, list->itemText(i));
}

// Every caption under root against the room its control gives it.
void ExpectCaptionsFit(QWidget* root) {
  // Counts the widgets actually examined. The final check fails when three or fewer captions were
  // measured in a window.
  int checked = 0;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    // Widgets hidden relative to root, and widgets with the vorlindFreeText property set, are
    // exempt.
    if (!widget->isVisibleTo(root) || widget->property("vorlindFreeText").toBool()) continue;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      // Empty labels and labels showing a pixmap have no caption to measure.
      if (label->text().isEmpty() || !label->pixmap().isNull()) continue;
      const int width = TextWidth(label, label->text());
      EXPECT_LE(width, label->contentsRect().width()) << Where(label, label->text());
      // Finds where the text ends. Centred text starts half the spare width in, and right-aligned
      // text ends at the contents' right edge. For example, with contents 100 wide starting at 0
      // and text 60 wide, centred text gives left 20, so the text ends at x()+80 in parent
      // coordinates.
      int left = label->contentsRect().left();
      if (label->alignment() & Qt::AlignHCenter)
        left += (label->contentsRect().width() - width) / 2;
      else if (label->alignment() & Qt::AlignRight)
        left = label->contentsRect().right() - width;
      ExpectClearOfNeighbours(label, label->x() + left + width);
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      QStyleOptionButton option;
      option.initFrom(box);
      // The check box's text room is the style's contents rectangle.
      const QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      EXPECT_LE(TextWidth(box, box->text()), text.width()) << Where(box, box->text());
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      QStyleOptionButton option;
      option.initFrom(button);
      const QRect contents =
          button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      // An icon takes its width plus 4 pixels of the room.
      const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
      EXPECT_LE(TextWidth(button, button->text()) + icon, contents.width())
          << Where(button, button->text());
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      // A group title may use the box width minus a 16-pixel margin.
      EXPECT_LE(TextWidth(group, group->title()), group->width() - 16)
          << Where(group, group->title());
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
      ExpectItemsFit(list);
    } else if (auto* bar = qobject_cast<QToolBar*>(widget)) {
      // A toolbar too narrow for its buttons hides the last ones behind an extension arrow.
      for (QAction* action : bar->actions()) {
        if (action->isSeparator()) continue;
        QWidget* tool = bar->widgetForAction(action);
        // A failed ASSERT returns from ExpectCaptionsFit at once, leaving the remaining widgets
        // unchecked.
        ASSERT_NE(tool, nullptr);
        EXPECT_TRUE(tool->isVisible()) << Where(tool, action->text());
        // A tool button narrower than its size hint has been squeezed.
        EXPECT_LE(tool->sizeHint().width(), tool->width()) << Where(tool, action->text());
      }
    } else {
      // Other widget types are skipped and are not counted as checked.
      continue;
    }
    ++checked;
  }
  EXPECT_GT(checked, 3) << root->objectName().toStdString();
}

// The child: run only through the parent below, which sets the scale and the fonts.
TEST(TextFitsChild, DISABLED_EveryCaptionOfEveryWindowFits) {
  // The DISABLED_ prefix keeps this test out of normal runs. The parent test starts this binary
  // with --gtest_also_run_disabled_tests and a filter that selects only this test.
  TfmMain main(test::ProgramFolder());
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  main.grab();  // rendered, as a user sees it
  ExpectCaptionsFit(&main);

  // The preset list of every format and view.
  auto* formats = main.findChild<QComboBox*>(QStringLiteral("cbCodecs"));
  auto* presets = main.findChild<QComboBox*>(QStringLiteral("cbBitRate"));
  auto* expanded = main.findChild<QCheckBox*>(QStringLiteral("cbExpView"));
  ASSERT_TRUE(formats && presets && expanded);
  // Tries every format with the expanded view off and on. cbCodecsChange is called directly so the
  // preset list is refilled for that combination before its items are measured.
  for (int format = 0; format < formats->count(); ++format) {
    for (const bool more : {false, true}) {
      formats->setCurrentIndex(format);
      expanded->setChecked(more);
      main.cbCodecsChange();
      ExpectItemsFit(presets);
    }
  }

  // The empty list's hint.
  const TSourceList* sources = main.SourceList();
  // The hint is measured in its own font against the room the list reports for it.
  EXPECT_LE(QFontMetrics(sources->HintFont()).horizontalAdvance(TSourceList::kHint),
            sources->HintRoom());

  TJobState state;
  test::FakeProcesses processes;
  test::RecordingView view;
  // Fake processes and a recording view stand behind the progress window. The long path set next
  // tests the file-name caption against the window's width, unless that label is marked as free
  // text.
  TfmProgress progress(state, processes, view, &main);
  progress.SetFileName(QStringLiteral("/home/ann/Music/A rather long folder name/01 - Song.ogg"));
  progress.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
  progress.grab();
  ExpectCaptionsFit(&progress);

  TfmAbout about(&main);
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  about.grab();
  ExpectCaptionsFit(&about);

  // The dialog is given the plugin folder under the program folder.
  TfmAboutLame aboutLame(&main, test::ProgramFolder() + QStringLiteral("plugins/lame"));
  aboutLame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&aboutLame));
  aboutLame.grab();
  ExpectCaptionsFit(&aboutLame);
  main.close();
}

// One parameter set. Name labels the case and becomes its test name; Scale is passed as text to
// QT_SCALE_FACTOR.
struct TFitCase {
  const char* Name;
  const char* Scale;
  bool DejaVuOnly;  // a desktop without Arial or Liberation Sans: the fallback shrinks
};

// Printing only the name keeps gtest from dumping the struct's raw bytes in messages.
void PrintTo(const TFitCase& c, std::ostream* out) { *out << c.Name; }

class TextFitsTest : public ::testing::TestWithParam<TFitCase> {};

TEST_P(TextFitsTest, EveryCaptionOfEveryWindowFits) {
  QTemporaryDir work;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(GetParam().Scale));
  // For the fallback case, writes a fontconfig file that lists only the DejaVu folder, with its
  // cache inside the temporary folder, and points FONTCONFIG_FILE at it. Without that folder the
  // case is skipped, not failed.
  if (GetParam().DejaVuOnly) {
    const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu");
    if (!QDir(dejaVu).exists()) GTEST_SKIP() << "DejaVu fonts are not installed";
    QFile config(work.filePath(QStringLiteral("fonts.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
                                "\"fonts.dtd\">\n<fontconfig><dir>%1</dir><cachedir>%2</cachedir>"
                                "</fontconfig>\n")
                     .arg(dejaVu, work.filePath(QStringLiteral("cache")))
                     .toUtf8());
    config.close();
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), config.fileName());
  }
  QProcess child;
  child.setProcessEnvironment(environment);
  // Merging the two output channels puts the child's gtest report and any errors into one text for
  // the checks below.
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The child is this same test binary, run with the environment built above.
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=TextFitsChild.*")});
  const test::TProcessRun run = test::FinishProcess(child);
  EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString();
  // Exit code 0 alone would also hold if the filter matched no test, so the output must also
  // report one passed test.
  EXPECT_TRUE(run.Out.contains("[  PASSED  ] 1 test")) << run.Out.toStdString();
}

// Four cases cover both font setups at scales 1 and 2. The lambda makes each case's Name its test
// name suffix.
INSTANTIATE_TEST_SUITE_P(ScalesAndFonts, TextFitsTest,
                         ::testing::Values(TFitCase{"InstalledFontsScale1", "1", false},
                                           TFitCase{"InstalledFontsScale2", "2", false},
                                           TFitCase{"DejaVuOnlyScale1", "1", true},
                                           TFitCase{"DejaVuOnlyScale2", "2", true}),
                         [](const auto& test) { return std::string(test.param.Name); });

}  // namespace
}  // namespace vorlind
