/*
 * Lets a run on another thread use the front end's view. Here compares the calling thread with
 * that of context_. RunThere blocks on a queued call, while Post queues work and returns. Status
 * texts share statusLock_, status_, heldStatus_ and statusResting_ with a single-shot timer on
 * context_, so that the front end is woken at most once per rest. Answers to questions are stored
 * in atomics that outlive a detach.
 */
#include "core/batch/threaded_view.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <utility>

namespace vorlind {

TThreadedView::TThreadedView(RunView& target) : target_(target) {}

bool TThreadedView::Here() const { return QThread::currentThread() == context_.thread(); }

void TThreadedView::RunThere(const std::function<void()>& work) {
  // Running directly when already in the front end's thread avoids a blocking queued call into
  // one's own thread, which would deadlock.
  if (Here()) {
    work();
    return;
  }
  // When detached, work is dropped and callers keep whatever answer they stored last.
  if (detached_) return;
  const std::optional<QString> held = TakeHeldStatus();
  // work and held are captured by reference, which holds because the blocking connection waits for
  // the lambda.
  QMetaObject::invokeMethod(
      &context_,
      [this, &work, &held] {
        if (detached_) return;
        if (held) target_.SetStatusText(*held);
        work();
      },
      Qt::BlockingQueuedConnection);
}

void TThreadedView::Post(std::function<void()> work) {
  if (Here()) {
    work();
    return;
  }
  // A status text held back is shown first: it was set before this.
  QMetaObject::invokeMethod(
      &context_,
      [this, held = TakeHeldStatus(), work = std::move(work)] {
        if (detached_) return;
        if (held) target_.SetStatusText(*held);
        work();
      },
      Qt::QueuedConnection);
}

std::optional<QString> TThreadedView::TakeHeldStatus() {
  const std::lock_guard lock(statusLock_);
  return std::exchange(heldStatus_, std::nullopt);
}

void TThreadedView::SetStatusText(const QString& text) {
  if (Here()) {
    target_.SetStatusText(text);
    return;
  }
  {
    const std::lock_guard lock(statusLock_);
    // A repeat of the last text is dropped: A followed by A posts once.
    if (text == std::exchange(status_, text)) return;
    if (statusResting_) {
      heldStatus_ = text;
      return;
    }
    statusResting_ = true;
  }
  QMetaObject::invokeMethod(
      &context_,
      [this, text] {
        if (detached_) return;
        target_.SetStatusText(text);
        QTimer::singleShot(kStatusIntervalMs, &context_, [this] { StatusRestEnds(); });
      },
      Qt::QueuedConnection);
}

// Example: A, B and C are set within 50 ms. A is shown, B is held and then replaced by C. The
// rest's end shows C and starts another rest. The next end finds nothing held and stops resting.
void TThreadedView::StatusRestEnds() {
  std::optional<QString> held;
  {
    const std::lock_guard lock(statusLock_);
    held = std::exchange(heldStatus_, std::nullopt);
    statusResting_ = held.has_value();  // showing one now starts another rest
  }
  if (!held || detached_) return;
  target_.SetStatusText(*held);
  QTimer::singleShot(kStatusIntervalMs, &context_, [this] { StatusRestEnds(); });
}

void TThreadedView::ShowMessage(const QString& text, const QString& title, MessageIcon icon) {
  RunThere([&] { target_.ShowMessage(text, title, icon); });
}

void TThreadedView::OpenProgressWindow() {
  // Reset to -1 so that the first values in a new window are posted even when they equal the last
  // run's.
  filePercent_ = overallPercent_ = -1;
  caption_.clear();
  Post([this] { target_.OpenProgressWindow(); });
}

void TThreadedView::CloseProgressWindow() {
  Post([this] { target_.CloseProgressWindow(); });
}

void TThreadedView::SetProgressFileName(const QString& caption) {
  if (!Here() && caption == std::exchange(caption_, caption)) return;
  Post([this, caption] { target_.SetProgressFileName(caption); });
}

void TThreadedView::SetFilePercent(int percent) {
  if (!Here() && percent == std::exchange(filePercent_, percent)) return;
  Post([this, percent] { target_.SetFilePercent(percent); });
}

void TThreadedView::SetOverallPercent(int percent) {
  if (!Here() && percent == std::exchange(overallPercent_, percent)) return;
  Post([this, percent] { target_.SetOverallPercent(percent); });
}

int TThreadedView::PrioritySliderPosition() const {
  // RunThere is not const, hence the cast; the answer travels through the atomic slider_, which
  // keeps the last one once detached.
  const_cast<TThreadedView*>(this)->RunThere(
      [this] { slider_ = target_.PrioritySliderPosition(); });
  return slider_;
}

bool TThreadedView::ShutdownChecked() const {
  const_cast<TThreadedView*>(this)->RunThere([this] { shutdown_ = target_.ShutdownChecked(); });
  return shutdown_;
}

void TThreadedView::ProcessPendingEvents() {
  // The front end's thread is free to deliver its own events; the run has none.
  if (Here()) target_.ProcessPendingEvents();
}

}  // namespace vorlind
