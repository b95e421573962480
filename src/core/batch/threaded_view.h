#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "core/ports.h"

namespace vorlind {

// The front end's view as a run on another thread sees it. Calls from the front end's own thread
// go straight through. From another thread, display calls are posted and return at once (a gauge
// or text that has not changed is not posted again); a message waits until the user has read it,
// and the slider and shutdown box are read where they live. Status texts that follow each other
// quickly are shown at most every kStatusIntervalMs, the newest one always; a text set before
// any other call is shown before that call. Created in the front end's thread.
class TThreadedView : public RunView {
 public:
  explicit TThreadedView(RunView& target);

  // The front end is going away: nothing more reaches it; questions get the last answers.
  void Detach() { detached_ = true; }
  // Runs work in the front end's thread and waits for it (directly when called there).
  void RunThere(const std::function<void()>& work);
  // Posts work to the front end's thread; it runs unless the view was detached meanwhile.
  void Post(std::function<void()> work);

  void SetStatusText(const QString& text) override;
  void ShowMessage(const QString& text, const QString& title, MessageIcon icon) override;
  void OpenProgressWindow() override;
  void CloseProgressWindow() override;
  void SetProgressFileName(const QString& caption) override;
  void SetFilePercent(int percent) override;
  void SetOverallPercent(int percent) override;
  int PrioritySliderPosition() const override;
  bool ShutdownChecked() const override;
  void ProcessPendingEvents() override;

  static constexpr int kStatusIntervalMs = 50;

 private:
  bool Here() const;
  std::optional<QString> TakeHeldStatus();
  void StatusRestEnds();  // in the front end's thread

  RunView& target_;
  QObject context_;  // lives in the front end's thread: where posted work runs
  std::atomic<bool> detached_ = false;
  mutable std::atomic<int> slider_ = 1;
  mutable std::atomic<bool> shutdown_ = false;
  // The newest status text and what the front end shows; a scan names thousands of folders a
  // second, and waking the front end for each one cost a tenth of the scan.
  std::mutex statusLock_;
  QString status_;                     // the last one set
  std::optional<QString> heldStatus_;  // set during a rest, not shown yet
  bool statusResting_ = false;         // one was shown lately: the next waits
  // What was posted last, so that repeats stay home (the run's thread only).
  QString caption_;
  int filePercent_ = -1;
  int overallPercent_ = -1;
};

}  // namespace vorlind
