// The windows as a desktop user meets them: owned secondary windows, minimise and restore
// together, the main window's place kept across starts, Help found from the menu, and the
// keys of the size field.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "core/engine/job_state.h"
#include "gui/about_dialog.h"
#include "gui/about_lame_dialog.h"
#include "gui/gui_run_view.h"
#include "gui/main_window.h"
#include "gui/progress_window.h"
#include "gui/settings_keys.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace vorlind {
namespace {

namespace keys = settings_keys;

QSettings Store() {
  return QSettings(QString::fromLatin1(keys::kOrganization),
                   QString::fromLatin1(keys::kApplication));
}

QWindow* OwnerOf(const QWidget* window) {
  return window->windowHandle() ? window->windowHandle()->transientParent() : nullptr;
}

class DesktopMannersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings store = Store();
    store.clear();
    store.sync();
    main_ = std::make_unique<TfmMain>(test::ProgramFolder());
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
    view_ = std::make_unique<TGuiRunView>(*main_, state_, processes_);
  }
  void TearDown() override {
    view_.reset();
    main_->close();
  }

  TJobState state_;
  test::FakeProcesses processes_;
  std::unique_ptr<TfmMain> main_;
  std::unique_ptr<TGuiRunView> view_;
};

TEST_F(DesktopMannersTest, EverySecondaryWindowIsOwnedByTheMainWindow) {
  QWindow* const owner = main_->windowHandle();
  ASSERT_NE(owner, nullptr);

  main_->setEnabled(false);  // as a run leaves it
  view_->OpenProgressWindow();
  TfmProgress* progress = view_->ProgressWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(progress));
  EXPECT_EQ(OwnerOf(progress), owner);
  // Owned by the window manager only: the disabled main window leaves it usable.
  EXPECT_EQ(progress->parentWidget(), nullptr);
  EXPECT_TRUE(progress->isEnabled());

  // A message during the run stays on top of the progress window, then of the main window.
  QStringList titles;
  QList<QWindow*> owners;
  auto answerBox = [&] {
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      titles << box->windowTitle();
      owners << OwnerOf(box);
      box->accept();
    });
  };
  answerBox();
  view_->ShowMessage(QStringLiteral("Encoder failed on x"), QStringLiteral("Error!"),
                     MessageIcon::Error);
  view_->CloseProgressWindow();
  main_->setEnabled(true);
  answerBox();
  view_->ShowMessage(QStringLiteral("Select destination folder!"), QStringLiteral("Please"),
                     MessageIcon::Warning);
  EXPECT_EQ(titles, QStringList({"Error!", "Please"}));
  EXPECT_EQ(owners, QList<QWindow*>({progress->windowHandle(), owner}));

  view_->BeginCopy();
  EXPECT_EQ(OwnerOf(view_->CopyDialog()), owner);
  view_->EndCopy();

  main_->NAboutClick();
  EXPECT_EQ(OwnerOf(main_->AboutDialog()), owner);
  EXPECT_EQ(main_->AboutDialog()->windowTitle(), QStringLiteral("About..."));
  EXPECT_TRUE(main_->AboutDialog()->isEnabled());
  main_->AboutDialog()->close();
  main_->NAboutLameClick();
  EXPECT_EQ(OwnerOf(main_->AboutLameDialog()), owner);
  EXPECT_EQ(main_->AboutLameDialog()->windowTitle(), QStringLiteral("About LAME"));
  main_->AboutLameDialog()->close();
  EXPECT_TRUE(main_->isEnabled());
}

TEST_F(DesktopMannersTest, MinimisedTogetherRestoredTogetherAndTheMainWindowBackAfterTheRun) {
  main_->setEnabled(false);
  view_->OpenProgressWindow();
  TfmProgress* progress = view_->ProgressWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(progress));

  progress->showMinimized();
  ASSERT_TRUE(main_->isMinimized());
  progress->showNormal();  // restored from the taskbar
  EXPECT_FALSE(main_->isMinimized());

  progress->showMinimized();
  ASSERT_TRUE(progress->isMinimized());
  main_->showNormal();  // the other way round
  EXPECT_FALSE(progress->isMinimized());

  // Cancel while everything is minimised: the run ends and closes the progress window.
  progress->showMinimized();
  progress->BitBtnCancelClick();
  EXPECT_TRUE(state_.Cancelled);
  view_->CloseProgressWindow();
  EXPECT_FALSE(progress->isVisible());
  EXPECT_TRUE(main_->isVisible());
  EXPECT_FALSE(main_->isMinimized());
  EXPECT_TRUE(main_->isEnabled());
}

// The stored place is the frame's corner, and the restore puts the frame there: with a window
// manager's frame around the window, ten starts leave it where it was.
TEST(WindowPlace, TenStartsLeaveTheFrameWhereItWas) {
  {
    QSettings store = Store();
    store.clear();
    store.setValue(keys::kTop, 150);
    store.setValue(keys::kLeft, 120);
  }
  for (int start = 0; start < 10; ++start) {
    TfmMain window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The platform gives the window a frame: the client area lies inside it.
    const QPoint frameOffset = window.geometry().topLeft() - window.frameGeometry().topLeft();
    ASSERT_GT(frameOffset.y(), 0) << "no frame to offset";
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(120, 150)) << "start " << start;
    window.close();
    QSettings store = Store();
    EXPECT_EQ(store.value(keys::kTop).toInt(), 150) << "start " << start;
    EXPECT_EQ(store.value(keys::kLeft).toInt(), 120) << "start " << start;
  }
}

// Started from the menu the current folder is the user's home: Help finds its files through the
// program's own folder, as a compiled file where the desktop has a viewer, else as pages.
TEST(HelpFromTheMenu, FindsTheHelpThroughTheProgramsFolder) {
  QTemporaryDir program;
  QTemporaryDir home;
  for (const QString file : {"Vorlind.chm", "help/index.html"}) {
    QDir().mkpath(QFileInfo(program.filePath(file)).path());
    QFile page(program.filePath(file));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  }
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(home.path()));
  for (const bool viewer : {true, false}) {
    TfmMain window(program.path() + QStringLiteral("/"), [viewer](const QString&) {
      return viewer ? QStringLiteral("xchm %f") : QString();
    });
    QList<QUrl> opened;
    window.OpenUrl = [&](const QUrl& url) { opened << url; };
    window.NHelpClick();
    ASSERT_EQ(opened.size(), 1);
    const QString expected =
        viewer ? QStringLiteral("Vorlind.chm") : QStringLiteral("help/index.html");
    EXPECT_EQ(opened[0].toLocalFile(), QFileInfo(program.filePath(expected)).canonicalFilePath());
  }
  QDir::setCurrent(before);
}

class SizeFieldKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Store().clear();
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    size_ = window_.findChild<QSpinBox*>(QStringLiteral("EditMax"));
    ASSERT_NE(size_, nullptr);
    size_->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(size_->hasFocus());
  }
  TfmMain window_;
  QSpinBox* size_ = nullptr;
};

TEST_F(SizeFieldKeysTest, TabAndShiftTabLeaveTheField) {
  QTest::keyClick(size_, Qt::Key_Tab);
  EXPECT_FALSE(size_->hasFocus());
  size_->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(size_, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_FALSE(size_->hasFocus());
  EXPECT_EQ(size_->cleanText(), QStringLiteral("20"));  // nothing typed on the way
}

TEST_F(SizeFieldKeysTest, EditingKeysWorkAndOnlyNonDigitsAreRefused) {
  QTest::keyClick(size_, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(size_, QStringLiteral("3x5-"));  // replaces the selection; x and - refused
  EXPECT_EQ(size_->cleanText(), QStringLiteral("35"));
  QTest::keyClick(size_, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(size_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("35"));

  QApplication::clipboard()->setText(QStringLiteral("4096"));
  QTest::keyClick(size_, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(size_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(size_->cleanText(), QStringLiteral("4096"));
  QApplication::clipboard()->setText(QStringLiteral("12ab"));
  QTest::keyClick(size_, Qt::Key_V, Qt::ControlModifier);  // not a number: refused whole
  EXPECT_EQ(size_->cleanText(), QStringLiteral("4096"));
  EXPECT_EQ(window_.ReadRunOptions().SizeText, QStringLiteral("4096"));
}

}  // namespace
}  // namespace vorlind
