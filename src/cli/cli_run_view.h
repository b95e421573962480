#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdio>
#include <functional>

#include "core/batch/copier.h"
#include "core/ports.h"

namespace vorlind::cli {

// Shows a run on standard error: messages and status texts as lines, and on a terminal a
// progress line with the files done (of how many), the name of the oldest file converting, a bar
// for it, one for the run and the time left.
class TCliRunView : public RunView, public CopyProgress {
 public:
  TCliRunView(std::FILE* out, bool terminal, bool quiet, int prioritySlider, bool shutdown);

  // Asked between blocks and chunks; true cancels as the Cancel button does.
  std::function<bool()> Interrupted;
  std::function<void()> OnInterrupt;

  void SetStatusText(const QString& text) override;
  void ShowMessage(const QString& text, const QString& title, MessageIcon icon) override;
  void OpenProgressWindow() override;
  void CloseProgressWindow() override;
  void SetProgressFileName(const QString& caption) override;
  void SetFilePercent(int percent) override;
  void SetOverallPercent(int percent) override;
  int PrioritySliderPosition() const override { return slider_; }
  bool ShutdownChecked() const override { return shutdown_; }
  // Ctrl+C cancels as the Cancel button does, which also unticks "Shutdown PC when finished".
  void UntickShutdown() { shutdown_ = false; }
  void ProcessPendingEvents() override;

  void FileStarted(const QString& source, int index, int count) override;
  void BytesCopied(qint64 done, qint64 total) override;
  bool CancelRequested() override;

 private:
  void Line(const QString& text);
  void DrawProgress(bool force = false);
  void ClearProgress();

  std::FILE* out_;
  bool terminal_;
  bool quiet_;
  int slider_;
  bool shutdown_;
  QString fileName_;
  QString lastStatus_;
  int filePercent_ = 0;
  int overallPercent_ = 0;
  bool progressShown_ = false;
  QElapsedTimer sinceDraw_;
  QElapsedTimer sinceOpen_;  // of the converting run: for the time left
  int filesDone_ = 0;
  int filesTotal_ = 0;  // 0 while a random fill does not know it
};

}  // namespace vorlind::cli
