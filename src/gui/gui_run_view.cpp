/*
 * Turns the engine's run and copy callbacks into Qt windows. The progress window is owned here and
 * replaced on each OpenProgressWindow, and every call that feeds it does nothing while none
 * exists. The copy dialog lives from BeginCopy to EndCopy. The copy callbacks process pending
 * events, so the dialog repaints and its Cancel can be pressed during a copy.
 */
#include "gui/gui_run_view.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>

#include "core/engine/job_state.h"
#include "gui/main_window.h"
#include "gui/progress_window.h"
#include "gui/window_owner.h"

namespace vorlind {
namespace {

// Error maps to Critical; None, and any value not listed, maps to NoIcon.
QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

TGuiRunView::TGuiRunView(TfmMain& window, TJobState& job, ProcessControl& processes)
    : window_(window), job_(job), processes_(processes) {
  MessageSink = [this](const QString& text, const QString& title, MessageIcon icon) {
    // The box runs modally with exec. Its owner is chosen when it opens, so a box shown during a
    // run sits over the progress window.
    QMessageBox box(BoxIcon(icon), title, text, QMessageBox::Ok);
    SetOwnerWindow(&box, MessageOwner());
    box.exec();
  };
}

TGuiRunView::~TGuiRunView() = default;

QWidget* TGuiRunView::MessageOwner() const {
  // A hidden progress window is passed over, so a box is never tied to a window the user cannot
  // see.
  if (progress_ && progress_->isVisible()) return progress_.get();
  return &window_;
}

void TGuiRunView::SetStatusText(const QString& text) { window_.SetStatusText(text); }

void TGuiRunView::ShowMessage(const QString& text, const QString& title, MessageIcon icon) {
  MessageSink(text, title, icon);
}

void TGuiRunView::OpenProgressWindow() {
  // The window of an earlier run is released now that this run has its own.
  progress_ = std::make_unique<TfmProgress>(job_, processes_, *this, &window_);
  progress_->show();
}

void TGuiRunView::CloseProgressWindow() {
  // The window is only closed, not destroyed. It stays reachable through ProgressWindow until the
  // next run replaces it.
  if (progress_) progress_->close();
}

void TGuiRunView::SetProgressFileName(const QString& caption) {
  if (progress_) progress_->SetFileName(caption);
}

void TGuiRunView::SetFilePercent(int percent) {
  if (progress_) progress_->SetFilePercent(percent);
}

void TGuiRunView::SetOverallPercent(int percent) {
  if (progress_) progress_->SetOverallPercent(percent);
}

int TGuiRunView::PrioritySliderPosition() const {
  // Without a progress window the priority position reads as 1.
  return progress_ ? progress_->SliderPosition() : 1;
}

bool TGuiRunView::ShutdownChecked() const { return progress_ && progress_->ShutdownChecked(); }

void TGuiRunView::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TGuiRunView::BeginCopy() {
  // No widget parent is passed; the main window is set only as owner.
  copyDialog_ = std::make_unique<QProgressDialog>(QStringLiteral("Copying files..."),
                                                  QStringLiteral("Cancel"), 0, 100);
  copyDialog_->setWindowTitle(QStringLiteral("Vorlind"));
  SetOwnerWindow(copyDialog_.get(), &window_);
  // The dialog appears only if the copy lasts longer than 300 ms. With auto close and auto reset
  // off, reaching 100 between files neither hides nor clears it before EndCopy.
  copyDialog_->setMinimumDuration(300);
  copyDialog_->setAutoClose(false);
  copyDialog_->setAutoReset(false);
  copyDialog_->setValue(0);
}

void TGuiRunView::EndCopy() { copyDialog_.reset(); }

void TGuiRunView::FileStarted(const QString& source, int index, int count) {
  if (!copyDialog_) return;
  // index is zero-based, so index 0 of count 3 shows "Copying 1 of 3".
  copyDialog_->setLabelText(QStringLiteral("Copying %1 of %2:\n%3")
                                .arg(index + 1)
                                .arg(count)
                                .arg(QFileInfo(source).fileName()));
  QCoreApplication::processEvents();
}

void TGuiRunView::BytesCopied(qint64 done, qint64 total) {
  if (!copyDialog_) return;
  // 512 of 2048 bytes gives 25. A total of 0 counts as finished and shows 100.
  copyDialog_->setValue(total > 0 ? int(done * 100 / total) : 100);
  QCoreApplication::processEvents();
}

// The dialog's Cancel, or the main window closing (which raises the cancel flag).
bool TGuiRunView::CancelRequested() {
  return job_.Cancelled || (copyDialog_ && copyDialog_->wasCanceled());
}

}  // namespace vorlind
