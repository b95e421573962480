#pragma once

#include <QList>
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
// the worker thread and queues the matches, at most a few hundred ahead of their handler; the
// owning thread takes them in order and, for each, sets CurrentFile, appends it to SearchResult
// and runs OnFileFound (without a handler the worker appends itself). OnReady runs on the owning
// thread while the worker waits. Deletes itself when finished.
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

  // Appends the matches of folder and, with SubDirs, of its subfolders to matches[i] for
  // patterns[i], each list in walk order; entries whose names are not UTF-8 go to Unreadable_
  // instead. Worker thread.
  void SearchFolder(const QString& folder, const QString& canonicalFolder,
                    const QList<QString>& patterns, QList<QStringList>& matches);
  void DoFileFound();
  void DoReady();
  // The scanner is going away: stop at the next entry and deliver nothing more. Owning thread.
  void Detach();
  // Worker: queues a match for OnFileFound on the owning thread, waiting while the walk is too
  // far ahead; with ready, queues OnReady and waits until it has returned.
  void Deliver(const QString& file, bool ready = false);
  // Owning thread: delivers the queued matches in order, and keeps serving those that follow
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
  // Escaped paths for TmFileScan::UnreadableNames: the worker's until it queues the end.
  QStringList Unreadable_;

  // The hand-off queue: the worker appends, the owning thread takes, delivers and wakes the
  // worker through Room_; the worker wakes a waiting server through Wake_.
  struct Item {
    QString File;
    bool Ready;
  };
  QMutex Mutex_;
  QList<Item> Queue_;           // guarded by Mutex_
  QWaitCondition Wake_;         // a match was queued
  QWaitCondition Room_;         // a match was taken, or OnReady has returned
  bool ReadyDone_ = false;      // guarded by Mutex_
  bool WorkerWaiting_ = false;  // guarded by Mutex_: the worker sleeps on Room_
  bool ServerWaiting_ = false;  // guarded by Mutex_: the owning thread sleeps on Wake_
  bool Serving_ = false;        // guarded by Mutex_: a Serve is running or posted
};

}  // namespace vorlind
