#include "core/sources/m_file_scan.h"

#include "core/sources/search_thread.h"

namespace vorlind {

TmFileScan::TmFileScan(QObject* parent) : QObject(parent) {}

TmFileScan::~TmFileScan() {
  for (const QPointer<TSearchThread>& worker : Workers) {
    if (worker) worker->Detach();
  }
  for (const QPointer<TSearchThread>& worker : Workers) {
    // A worker whose handler is running below us on this very stack cannot be waited for; it
    // ends by itself once the handler returns.
    if (!worker || worker->InHandOff_) continue;
    // The worker may be waiting for a hand-off that only this thread can run; detached, it
    // runs no handler.
    while (!worker->wait(5)) worker->Serve();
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
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers.append(worker);
    worker->start();
  }
  IsBusy = true;
}

}  // namespace vorlind
