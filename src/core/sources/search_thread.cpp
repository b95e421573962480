#include "core/sources/search_thread.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QtDebug>
#include <utility>

#include "core/sources/folder_walk.h"

namespace vorlind {
namespace {

// A batch goes out when it is this large or this old, so that a slow disk still shows progress
// and a fast one costs one trip through the event loop per few hundred matches.
constexpr qsizetype kBatch = 256;
constexpr qint64 kBatchMs = 20;

}  // namespace

TSearchThread::TSearchThread(TmFileScan* scanner, bool subDirs, const QStringList& filters,
                             const QStringList& paths, TOnFileFoundEvent onFileFound,
                             TOnReadyEvent onReady)
    : Scanner_(scanner),
      SubDirs_(subDirs),
      Filters_(filters),
      Paths_(paths),
      OnFileFound_(std::move(onFileFound)),
      OnReady_(std::move(onReady)) {}

void TSearchThread::run() {
  QStringList batch;
  QElapsedTimer age;
  const auto post = [this](QStringList matches, bool ready, QStringList unreadable) {
    QMetaObject::invokeMethod(
        this,
        [this, matches = std::move(matches), ready, unreadable = std::move(unreadable)] {
          Deliver(matches, ready, unreadable);
        },
        Qt::QueuedConnection);
  };
  TFolderWalk walk;
  walk.Paths = Paths_;
  walk.Filters = Filters_;
  walk.SubDirs = SubDirs_;
  walk.Stopped = [this] { return Aborted_.load(); };
  walk.OnMatch = [&](const QString& file) {
    if (batch.isEmpty()) age.start();
    batch.append(file);
    if (batch.size() >= kBatch || age.elapsed() >= kBatchMs)
      post(std::exchange(batch, {}), false, {});
  };
  const QStringList unreadable = walk.Run();
  post(std::move(batch), true, unreadable);
}

void TSearchThread::Deliver(const QStringList& batch, bool ready, const QStringList& unreadable) {
  InHandOff_ = true;
  for (const QString& file : batch) {
    if (Aborted_ || !Scanner_) break;
    CurrentFile_ = file;
    SearchResult_.append(file);
    if (!OnFileFound_) continue;
    try {
      OnFileFound_(this, CurrentFile_);
    } catch (...) {
      // Nothing may unwind through the event loop: end the search, still report its end.
      Aborted_ = true;
    }
  }
  if (ready && Scanner_) {
    Scanner_->UnreadableNames = unreadable;
    Scanner_->IsBusy = false;
    if (OnReady_) {
      try {
        OnReady_(this, Aborted_, SearchResult_);
      } catch (...) {
        qWarning("TmFileScan: the OnReady handler failed");
      }
    }
  }
  InHandOff_ = false;
  // Gone once this call has returned: the walk has ended, or its scanner has.
  if (ready || !Scanner_) {
    wait();
    deleteLater();
  }
}

void TSearchThread::Detach() {
  Scanner_ = nullptr;
  Aborted_ = true;
}

}  // namespace vorlind
