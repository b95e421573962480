#pragma once

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

#include "core/sources/m_file_scan.h"

namespace vorlind {

// The worker of one search. Its object lives in the scanner's thread; run() walks the folders on
// the worker thread, which alone appends to SearchResult; the hand-offs run on the scanner's
// thread while the worker waits, so nothing else needs a lock. Deletes itself when finished.
class TSearchThread : public QThread {
  Q_OBJECT

 public:
  TSearchThread(TmFileScan* scanner, bool subDirs, const QStringList& filters,
                const QStringList& paths, TOnFileFoundEvent onFileFound, TOnReadyEvent onReady);

  // Readable by the handlers during a hand-off.
  const QString& CurrentFile() const { return CurrentFile_; }
  const QStringList& SearchResult() const { return SearchResult_; }
  bool Aborted() const { return Aborted_; }

 protected:
  void run() override;

 private:
  friend class TmFileScan;

  void SearchFolder(const QString& folder, const QString& canonicalFolder, const QString& pattern);
  void DoFileFound();
  void DoReady();
  // The scanner is going away: stop at the next entry and deliver nothing more. Owning thread.
  void Detach();
  // Runs fn on the owning thread and waits for it.
  template <typename Fn>
  void HandOff(Fn fn);

  TmFileScan* Scanner_;  // touched on the owning thread only; null once detached
  const bool SubDirs_;
  const QStringList Filters_;
  const QStringList Paths_;
  QString CurrentFile_;
  const TOnFileFoundEvent OnFileFound_;
  const TOnReadyEvent OnReady_;
  QStringList SearchResult_;
  std::atomic<bool> Aborted_ = false;
  bool InHandOff_ = false;  // owning thread only
  QStringList Descent_;     // canonical folders on the current descent path (worker only)
};

}  // namespace vorlind
