#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

namespace vorlind {

class TSearchThread;

// Sender is the worker (a TSearchThread) of the search, not the component.
using TOnFileFoundEvent = std::function<void(QObject* Sender, const QString& FileName)>;
// SearchResult belongs to the worker and lives only for the call: copy what must outlive it.
using TOnReadyEvent =
    std::function<void(QObject* Sender, bool Aborted, const QStringList& SearchResult)>;

// Searches Paths for entries matching Filters (case-insensitive "*" and "?" wildcards), each
// folder tree in the order of one walk per pattern (the tree is read once), optionally descending
// into subfolders, on a worker thread.
//
// Threads: the component and its workers' QThread objects live in the thread that calls Start
// (the main thread), which must keep running an event loop until OnReady; only the walk runs on
// the worker, which posts its matches to the owning thread as it finds them and never waits for
// it. Both events run on the owning thread.
class TmFileScan : public QObject {
  Q_OBJECT

 public:
  explicit TmFileScan(QObject* parent = nullptr);
  // Stops a search still running (its OnReady is then not delivered) and waits for its worker.
  ~TmFileScan() override;

  // Folders in search order; an empty item names no folder and is skipped.
  QStringList Paths;
  // Patterns in search order, e.g. "*.aac".
  QStringList Filters;
  bool SubDirs = true;
  // Called once per match, before the search goes on. A handler that throws ends the search:
  // OnReady then comes with Aborted true.
  TOnFileFoundEvent OnFileFound;
  // Called once per search, always, after Busy has become false; it may call Start again.
  TOnReadyEvent OnReady;
  // Entries the search could not hand on because their names are not UTF-8 (no QString path
  // names them): files and folders that match a pattern, and folders whose contents were
  // skipped for it, each once, in walk order, as full paths shown by EscapedName. Cleared by
  // Start, filled before OnReady.
  QStringList UnreadableNames;

  QString About() const;
  bool Busy() const { return IsBusy; }

  // Starts a search with copies of the properties as they are now; does nothing while Busy.
  void Start();

 private:
  friend class TSearchThread;
  bool IsBusy = false;
  QList<QPointer<TSearchThread>> Workers;
};

}  // namespace vorlind
