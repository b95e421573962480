// The progress window of a converting run, as real widgets on the offscreen platform.
#include "gui/progress_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/engine/job_state.h"
#include "core/ports.h"
#include "support/fakes.h"

namespace vorlind {
namespace {

// Fixture: builds a main widget left disabled, as a run leaves it, then a progress window parented
// to it with the fake job state, process control and recording view, and waits until it is exposed
// so geometry checks and mouse clicks act on a real on-screen window.
class ProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = std::make_unique<QWidget>();
    main_->resize(600, 400);
    main_->show();
    main_->setEnabled(false);  // as the run leaves it
    window_ = std::make_unique<TfmProgress>(state_, control_, view_, main_.get());
    window_->show();
    // An ASSERT in SetUp ends the test before its body runs if the window never becomes exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  template <typename T>
  T* Child(const char* name) {
    // findChild matches objectName at any depth; the check is non-fatal because gtest ASSERT
    // macros only work in functions returning void, so a missing child is reported with its name
    // and the pointer is still returned.
    T* child = window_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QCheckBox* ShutDown() { return Child<QCheckBox>("cbShutDown"); }

  // Members are destroyed in reverse order, so window_ goes first, then main_, while the state,
  // control and view it was built with still exist.
  TJobState state_;
  test::FakeProcesses control_;
  test::RecordingView view_;
  std::unique_ptr<QWidget> main_;
  std::unique_ptr<TfmProgress> window_;
};

TEST_F(ProgressWindowTest, StartsAsLaidOut) {
  EXPECT_EQ(window_->windowTitle(), "Converting...");
  EXPECT_EQ(window_->size(), QSize(415, 179));
  // The window is fixed at 415 by 179 and offers no maximise button.
  EXPECT_FALSE(window_->windowFlags() & Qt::WindowMaximizeButtonHint);
  const struct {
    const char* name;
    QRect geometry;
  } places[] = {{"lblFileName", {78, 9, 315, 13}},   {"GaugeCurrent", {10, 52, 395, 18}},
                {"GaugeCommon", {10, 104, 395, 18}}, {"Image1", {9, 135, 33, 30}},
                {"cbShutDown", {41, 133, 160, 37}},  {"GroupBox1", {205, 125, 117, 49}},
                {"TrackBar1", {9, 13, 96, 20}},      {"BitBtnCancel", {330, 138, 75, 28}}};
  // geometry() is relative to each widget's parent, so these rectangles are positions inside the
  // window or inside its group box.
  for (const auto& place : places)
    EXPECT_EQ(Child<QWidget>(place.name)->geometry(), place.geometry) << place.name;
  EXPECT_EQ(Child<QLabel>("lblConverting")->text(), "Processing :");
  EXPECT_EQ(Child<QLabel>("lblProgress")->text(), "Progress:");
  EXPECT_EQ(Child<QLabel>("lblCommonProgress")->text(), "Common progress:");
  // The double space is part of the expected caption and must match exactly.
  EXPECT_EQ(ShutDown()->text(), "Shutdown PC when  finished");
  EXPECT_FALSE(window_->ShutdownChecked());
  EXPECT_EQ(Child<QGroupBox>("GroupBox1")->title(), "Process priority");
  EXPECT_EQ(Child<QPushButton>("BitBtnCancel")->text(), "&Cancel");
  for (const char* name : {"lblIdle", "lblNormal", "lblHigh"})
    EXPECT_EQ(Child<QLabel>(name)->parentWidget()->objectName(), "GroupBox1") << name;
  auto* slider = Child<QSlider>("TrackBar1");
  EXPECT_EQ(slider->minimum(), 0);
  EXPECT_EQ(slider->maximum(), 2);
  // The slider starts in the middle of its 0 to 2 range.
  EXPECT_EQ(window_->SliderPosition(), 1);
  auto* timer = Child<QTimer>("Timer1");
  EXPECT_EQ(timer->interval(), 180);
  // The caption timer is already running straight after construction, ticking every 180 ms.
  EXPECT_TRUE(timer->isActive());
  EXPECT_FALSE(Child<QLabel>("Image1")->pixmap().isNull());
}

// Each input is sent to both gauges; values above 100 show as 100 and negatives as 0, so 140 gives
// 100 and -5 gives 0.
TEST_F(ProgressWindowTest, GaugesShowClampedPercentages) {
  const struct {
    int in;
    int shown;
  } cases[] = {{0, 0}, {37, 37}, {100, 100}, {140, 100}, {-5, 0}};
  for (const auto& c : cases) {
    window_->SetFilePercent(c.in);
    window_->SetOverallPercent(c.in);
    EXPECT_EQ(Child<QProgressBar>("GaugeCurrent")->value(), c.shown) << c.in;
    EXPECT_EQ(Child<QProgressBar>("GaugeCommon")->value(), c.shown) << c.in;
  }
  // The last case in the loop was -5, clamped to 0, so the common gauge's text reads 0%.
  EXPECT_EQ(Child<QProgressBar>("GaugeCommon")->text(), "0%");
}

// Cancel sets the shared Cancelled flag and unticks shutdown, but the window stays open and the
// main widget stays disabled.
TEST_F(ProgressWindowTest, CancelWithShutdownTickedUnticksItAndStaysOpen) {
  ShutDown()->setChecked(true);
  QTest::mouseClick(Child<QPushButton>("BitBtnCancel"), Qt::LeftButton);
  EXPECT_TRUE(state_.Cancelled);
  EXPECT_FALSE(window_->ShutdownChecked());
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(main_->isEnabled());
}

// Closing cancels like the button does, but it keeps the shutdown tick, hides the window and
// re-enables the main widget; a second close changes nothing.
TEST_F(ProgressWindowTest, CloseBoxCancelsHidesAndKeepsShutdownTicked) {
  ShutDown()->setChecked(true);
  EXPECT_TRUE(window_->close());
  EXPECT_TRUE(state_.Cancelled);
  EXPECT_TRUE(window_->ShutdownChecked());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(main_->isEnabled());
  window_->close();  // closing again is harmless
  EXPECT_TRUE(main_->isEnabled());
}

// Any mouse button on the picture toggles the box; the right click lands at (30, 28), inside the
// 33 by 30 picture.
TEST_F(ProgressWindowTest, PictureTogglesTheShutdownBox) {
  auto* picture = Child<QLabel>("Image1");
  QTest::mouseClick(picture, Qt::LeftButton);
  EXPECT_TRUE(window_->ShutdownChecked());
  QTest::mouseClick(picture, Qt::RightButton, {}, QPoint(30, 28));
  EXPECT_FALSE(window_->ShutdownChecked());
}

TEST_F(ProgressWindowTest, TimerRotatesTheCaption) {
  const struct {
    QString caption;
    QString afterOne;
    QString afterTwo;
  } cases[] = {{"ab", "ba", "ab"},
               {"x", "x", "x"},
               {"", "", ""},
               {"song.ogg       ", "ong.ogg       s", "ng.ogg       so"},
               {QString::fromUtf8("\xF0\x9F\x8E\xB5z"), QString::fromUtf8("z\xF0\x9F\x8E\xB5"),
                QString::fromUtf8("\xF0\x9F\x8E\xB5z")}};
  // Each tick moves the first character to the end, so "ab" turns into "ba" and then back into
  // "ab"; one-character and empty captions stay as they are, and the four-byte character in the
  // last case moves as one unit instead of being split.
  for (const auto& c : cases) {
    window_->SetFileName(c.caption);
    window_->Timer1Timer();
    EXPECT_EQ(window_->FileName(), c.afterOne) << c.caption.toStdString();
    window_->Timer1Timer();
    EXPECT_EQ(window_->FileName(), c.afterTwo) << c.caption.toStdString();
  }
}

// Without a named encoder the slider sets the program's own priority (0 gives -1, 2 gives 1). Once
// an encoder has been named, even after it ends, the slider reaches it with the slider value plus
// one. NotFound and Failed are still recorded as calls and each produce a message titled Vorlind.
TEST_F(ProgressWindowTest, SliderSetsOwnPriorityUntilAnEncoderIsNamed) {
  auto* slider = Child<QSlider>("TrackBar1");
  slider->setValue(0);
  slider->setValue(2);
  state_.Encoders.Add({0, "lame"});  // started and ended: the last one stays named
  state_.Encoders.Remove({0, "lame"});
  slider->setValue(0);
  // The fake's Result decides how the next priority call turns out.
  control_.Result.State = PriorityResult::Status::NotFound;
  slider->setValue(1);
  control_.Result.State = PriorityResult::Status::Failed;
  control_.Result.ErrorCode = 13;
  control_.Result.ErrorText = "Permission denied";
  slider->setValue(2);
  EXPECT_EQ(control_.Calls, QStringList({"own=-1", "own=1", "lame=1", "lame=2", "lame=3"}));
  EXPECT_EQ(view_.Messages, QStringList({"Vorlind|Cannot find lame",
                                         "Vorlind|System Error.  Code: 13.\nPermission denied"}));
  EXPECT_EQ(window_->SliderPosition(), 2);
}

// Both running encoders get priority 1 at their process ids; after 101 is removed, only 102
// receives priority 3.
TEST_F(ProgressWindowTest, SliderReachesEveryEncoderRunningNow) {
  auto* slider = Child<QSlider>("TrackBar1");
  state_.Encoders.Add({101, "lame"});
  state_.Encoders.Add({102, "faac"});
  slider->setValue(0);
  state_.Encoders.Remove({101, "lame"});
  slider->setValue(2);
  EXPECT_EQ(control_.Calls, QStringList({"lame=1", "faac=1", "faac=3"}));
  EXPECT_EQ(control_.ProcessIds, QList<qint64>({101, 102, 102}));
}

// Minimising the progress window also minimises its parent main window.
TEST_F(ProgressWindowTest, MinimisingMinimisesEveryWindowOfTheProgram) {
  window_->showMinimized();
  EXPECT_TRUE(window_->isMinimized());
  EXPECT_TRUE(main_->isMinimized());
}

}  // namespace
}  // namespace vorlind
