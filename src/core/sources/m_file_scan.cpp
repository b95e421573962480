#include "core/sources/m_file_scan.h"

#include "core/sources/search_thread.h"

namespace vorlind {

TmFileScan::TmFileScan(QObject* parent) : QObject(parent) {}

TmFileScan::~TmFileScan() {
  for (const QPointer<TSearchThread>& worker : Workers) {
    if (worker) worker->Detach();
  }
  // The walk never waits for this thread: it ends soon once told to stop. A worker whose
  // handler is running below us on this stack deletes itself when the handler returns.
  for (const QPointer<TSearchThread>& worker : Workers) {
    if (!worker) continue;
    worker->wait();
    if (!worker->InHandOff_) delete worker.data();
  }
}

QString TmFileScan::About() const {
  return QStringLiteral("TmFileScan 1.0: recursive folder search on a worker thread");
}

void TmFileScan::Start() {
  if (!IsBusy) {
    UnreadableNames.clear();
    Workers.removeAll(nullptr);
    auto* worker = new TSearchThread(this, SubDirs, Filters, Paths, OnFileFound, OnReady);
    Workers.append(worker);
    worker->start();
  }
  IsBusy = true;
}

}  // namespace vorlind
