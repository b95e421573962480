#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

#include "core/ports.h"

namespace vorlind {

// The front end's view as a run on another thread sees it. Calls from the front end's own thread
// go straight through. From another thread, display calls are posted and return at once (a gauge
// or text that has not changed is not posted again); a message waits until the user has read it,
// and the slider and shutdown box are read where they live. Created in the front end's thread.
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

 private:
  bool Here() const;

  RunView& target_;
  QObject context_;  // lives in the front end's thread: where posted work runs
  std::atomic<bool> detached_ = false;
  mutable std::atomic<int> slider_ = 1;
  mutable std::atomic<bool> shutdown_ = false;
  // What was posted last, so that repeats stay home (the run's thread only).
  QString status_;
  QString caption_;
  int filePercent_ = -1;
  int overallPercent_ = -1;
};

}  // namespace vorlind
