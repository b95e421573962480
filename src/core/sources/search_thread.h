#pragma once

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

#include "core/sources/m_file_scan.h"

namespace vorlind {

// The worker of one search. Its object lives in the scanner's thread; run() walks the folders on
// the worker thread (TFolderWalk) and posts the matches to the owning thread in small batches,
// in order, without ever waiting for it. The owning thread takes each one: it sets CurrentFile,
// appends it to SearchResult and runs OnFileFound; then OnReady. Deletes itself once OnReady
// has returned (or its scanner has gone).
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

  // Owning thread: hands over a batch of matches, and with ready, the end.
  void Deliver(const QStringList& batch, bool ready, const QStringList& unreadable);
  // The scanner is going away: the walk stops and nothing more is handed over.
  void Detach();

  TmFileScan* Scanner_;  // owning thread only; null once detached
  const bool SubDirs_;
  const QStringList Filters_;
  const QStringList Paths_;
  const TOnFileFoundEvent OnFileFound_;
  const TOnReadyEvent OnReady_;
  QString CurrentFile_;
  QStringList SearchResult_;
  std::atomic<bool> Aborted_ = false;
  bool InHandOff_ = false;  // owning thread: a handler of this worker is running
};

}  // namespace vorlind
