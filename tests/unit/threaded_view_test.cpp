// The view a run on another thread talks to: what reaches the front end, and in which order.
#include "core/batch/threaded_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <memory>

#include "support/fakes.h"

namespace vorlind {
namespace {

// Runs calls on a thread of their own, then lets the front end's thread deliver what was
// posted until done() holds. With serve, the front end's thread delivers while the calls run (a
// message waits for it); without, it is busy elsewhere until they end.
template <typename Calls, typename Done>
void FromAnotherThread(Calls calls, Done done, bool serve) {
  std::unique_ptr<QThread> thread(QThread::create(calls));
  thread->start();
  while (serve && !thread->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  thread->wait();
  const QDeadlineTimer limit(10000);
  while (!done() && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(ThreadedView, AScansStreamOfStatusTextsEndsOnItsLastOneWithoutOneWakeEach) {
  test::RecordingView front;
  TThreadedView view(front);
  FromAnotherThread(
      [&] {
        for (int i = 0; i < 2000; ++i) view.SetStatusText(QStringLiteral("folder %1").arg(i));
      },
      [&] { return !front.Statuses.isEmpty() && front.Statuses.last() == "folder 1999"; }, false);
  EXPECT_EQ(front.Statuses, QStringList({"folder 0", "folder 1999"}));
}

TEST(ThreadedView, ATextHeldBackIsShownBeforeWhatCameAfterIt) {
  test::RecordingView front;
  TThreadedView view(front);
  FromAnotherThread(
      [&] {
        view.SetStatusText("first");
        view.SetStatusText("second");  // held: "first" was shown a moment ago
        view.SetOverallPercent(40);
        view.SetStatusText("third");
        view.ShowMessage("done", "Title", MessageIcon::None);
      },
      [] { return true; }, true);
  // The message waited for the front end, so everything before it has been delivered.
  EXPECT_EQ(front.Statuses, QStringList({"first", "second", "third"}));
  EXPECT_EQ(front.OverallPercents, std::vector<int>({40}));
  EXPECT_EQ(front.Messages, QStringList({"Title|done"}));
}

}  // namespace
}  // namespace vorlind
