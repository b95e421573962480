/*
 * Drives one run from start to end. Start fixes the options and lets the batch run check the
 * inputs. It then starts a thread that scans each entry and hands what it found to the batch run.
 * That thread ends by posting Finished to the front end's thread, which joins it, clears running_
 * and fires OnFinished. Wait and the destructor keep the front end's thread serving events,
 * because the run's thread may block on calls made there through the threaded view.
 */
#include "core/batch/run_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include "core/sources/folder_walk.h"

namespace vorlind {

TRunSession::TRunSession(Services services, RunView& view, TBatchRun::CopyFunction copy,
                         const QString& programFolder, const QString& executableName)
    : view_(view),
      tags_(services.Tags, services.Covers),
      converter_(job_, {services.Audio, tags_, services.Processes, services.System}, view_,
                 programFolder, executableName),
      batch_(job_, converter_, services.Audio, services.System, view_,
             // The copy shows its progress where the front end lives.
             [this, &system = services.System, copy = std::move(copy)](const QStringList& files,
                                                                       const QString& destination) {
               CopyResult result;
               // RunThere waits until the copy has run, so result, captured by reference, is
               // filled before it is returned; on a detached view the copy is not run and result
               // keeps its default.
               view_.RunThere([&] {
                 result = copy ? copy(files, destination) : Copier(system).Copy(files, destination);
               });
               return result;
             }) {
  // Posted so that the window's handler runs in the front end's thread, whatever thread the batch
  // run raises it from.
  batch_.OnOrderedModeForced = [this] {
    view_.Post([this] {
      if (OnOrderedModeForced) OnOrderedModeForced();
    });
  };
}

TRunSession::~TRunSession() {
  // The flag is raised first so that the scan and run wind down; after the detach, posted work,
  // Finished included, no longer runs.
  job_.Cancelled = true;
  view_.Detach();
  if (!thread_) return;
  // The run's thread may be waiting for this one: serve it (detached, nothing is shown).
  while (!thread_->wait(10)) QCoreApplication::sendPostedEvents();
}

int TRunSession::DefaultJobs() { return std::max(1, QThread::idealThreadCount()); }

// Example: Convert off with KeepStructure on gives Shuffle on and KeepStructure off; Convert on
// with KeepStructure and Shuffle on gives Shuffle off; Jobs 0 becomes 1, and DryRun with Jobs 8
// becomes 1.
TRunOptions TRunSession::EffectiveOptions(TRunOptions options) {
  if (!options.Convert) {
    options.Shuffle = true;
    options.KeepStructure = false;
    options.DeleteSource = false;
    options.ExpandedView = false;
  } else if (options.KeepStructure) {
    options.Shuffle = false;
  }
  // A dry run plans one file after another, in the order a run of one at a time takes them.
  if (options.DryRun) options.Jobs = 1;
  options.Jobs = std::max(1, options.Jobs);
  return options;
}

bool TRunSession::Start(const TBatchInputs& inputs) {
  if (running_) return false;
  TBatchInputs effective = inputs;
  effective.Options = EffectiveOptions(inputs.Options);
  // No request means a check refused, and nothing is started.
  const std::optional<TScanRequest> request = batch_.Start(effective);
  if (!request) return false;
  tags_.SetCoverMaxPixels(effective.Options.CoverMaxPixels);
  running_ = true;
  thread_.reset(QThread::create([this, request = *request] { RunThread(request); }));
  thread_->start();
  return true;
}

void TRunSession::RunThread(TScanRequest request) {
  QStringList found;
  QStringList unreadable;
  // One walk per entry, so that each file is known with the entry it was found under.
  for (const QString& root : request.Paths) {
    if (job_.Cancelled) break;
    TFolderWalk walk;
    walk.Paths = {root};
    walk.Filters = request.Filters;
    walk.SubDirs = request.SubDirs;
    walk.Stopped = [this] { return job_.Cancelled.load(); };
    walk.OnMatch = [&](const QString& path) {
      found << path;
      batch_.FileFound(path, root);
      if (OnFileFound) OnFileFound(path);
    };
    unreadable << walk.Run();
  }
  // After a cancel the lists are partial but are still handed on.
  batch_.Ready(found, unreadable);
  view_.Post([this] { Finished(); });
}

void TRunSession::Finished() {
  // The thread posted this as its last step, so the wait is short.
  if (thread_) thread_->wait();
  thread_.reset();
  running_ = false;
  if (OnFinished) OnFinished();
}

void TRunSession::Cancel() { job_.Cancelled = true; }

void TRunSession::Wait() {
  if (!running_) return;
  QEventLoop loop;
  const auto previous = OnFinished;
  // Chains the caller's handler and restores it afterwards, so Wait leaves OnFinished as it found
  // it.
  OnFinished = [&] {
    if (previous) previous();
    loop.quit();
  };
  if (running_) loop.exec();
  OnFinished = previous;
}

}  // namespace vorlind
