#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "core/batch/copier.h"
#include "core/ports.h"

class QProgressDialog;
class QWidget;

namespace vorlind {

class TfmMain;
class TfmProgress;
struct TJobState;

// Shows a run in the windows: the main window's status line, message boxes (transient for the
// progress window while it shows, else for the main window, but without a widget parent),
// a new progress window for every converting run, and a progress dialog while copying.
// Lives in the main thread.
class TGuiRunView : public RunView, public CopyProgress {
 public:
  TGuiRunView(TfmMain& window, TJobState& job, ProcessControl& processes);
  ~TGuiRunView() override;

  // How a message reaches the user; an owned QMessageBox unless replaced (tests).
  std::function<void(const QString& text, const QString& title, MessageIcon icon)> MessageSink;

  TfmProgress* ProgressWindow() const { return progress_.get(); }
  // The window a message box is transient for: the progress window while it shows, else the
  // main window.
  QWidget* MessageOwner() const;
  QProgressDialog* CopyDialog() const { return copyDialog_.get(); }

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

  // The copy's progress dialog; BeginCopy shows it, EndCopy closes it.
  void BeginCopy();
  void EndCopy();
  void FileStarted(const QString& source, int index, int count) override;
  void BytesCopied(qint64 done, qint64 total) override;
  bool CancelRequested() override;

 private:
  TfmMain& window_;
  TJobState& job_;
  ProcessControl& processes_;
  std::unique_ptr<TfmProgress> progress_;
  std::unique_ptr<QProgressDialog> copyDialog_;
};

}  // namespace vorlind
