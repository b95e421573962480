#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <functional>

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
  // Runs request on the owning thread and waits until it has returned.
  void HandOff(const std::function<void()>& request);
  // Owning thread: runs the pending request, then keeps serving the requests that follow
  // close behind for a few milliseconds, so that a run of matches costs one trip through the
  // event loop instead of one each.
  void Serve();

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
  bool InServe_ = false;    // owning thread only
  QStringList Descent_;     // canonical folders on the current descent path (worker only)

  // The hand-off channel: the worker publishes Request_ and sets Slot_ to Requested; the owning
  // thread runs it and sets Slot_ to Done. Both sides spin briefly before sleeping on Wake_.
  enum : int { kIdle, kRequested, kDone };
  std::atomic<int> Slot_ = kIdle;
  const std::function<void()>* Request_ = nullptr;
  QMutex Mutex_;
  QWaitCondition Wake_;
  bool Serving_ = false;  // guarded by Mutex_: a Serve is running or posted
};

}  // namespace vorlind
