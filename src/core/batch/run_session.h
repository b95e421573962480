#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/batch/batch_run.h"
#include "core/batch/threaded_view.h"
#include "core/engine/converter.h"
#include "core/engine/job_state.h"
#include "core/engine/tag_transfer.h"
#include "core/ports.h"

class QThread;

namespace vorlind {

// One run from Process to its end, the same for the window, the command line and the tests: the
// checks, the scan and the run in copy, shuffled or ordered mode. Owns the job state, the tag
// transfer, the converter, the batch run and the run's thread; the front end gives it the
// backends and its view.
//
// Threads: Start, Cancel and the destructor are called in the front end's thread, which must run
// an event loop until the run has ended (Wait does that for callers without one). The checks run
// there; the scan, the length pass and the conversions run on the run's thread (the conversions
// of a run with several jobs each on one more), and reach the view through TThreadedView. The
// copy step runs in the front end's thread, which shows its progress. The events below come in
// the front end's thread, except OnFileFound, which comes in the run's.
class TRunSession {
 public:
  struct Services {
    AudioLibrary& Audio;
    TagStore& Tags;
    ProcessControl& Processes;
    SystemActions& System;
    CoverImages* Covers = nullptr;  // scales covers when a run sets a limit
  };

  // programFolder holds plugins/ and ends with a separator; executableName is the running
  // program's file name (the process that writes WAV); both come from the system backend. copy
  // shows the copy step its own way (a plain copy without one).
  TRunSession(Services services, RunView& view, TBatchRun::CopyFunction copy,
              const QString& programFolder, const QString& executableName);
  // Cancels a run still going and waits for its thread.
  ~TRunSession();

  TRunSession(const TRunSession&) = delete;
  TRunSession& operator=(const TRunSession&) = delete;

  // The options a run really uses: copy mode always picks at random within the budget and
  // neither converts, keeps folders nor deletes; keeping folders converts every file in order;
  // at least one conversion at a time.
  static TRunOptions EffectiveOptions(TRunOptions options);
  // Conversions at once when none are asked for: one per core.
  static int DefaultJobs();

  // The checks of Process in their order, then the scan and the run on the run's thread. False
  // when a check refused (its message shown) or a run is going on.
  bool Start(const TBatchInputs& inputs);
  // Raises the cancel flag: the scan and the run end as soon as they see it.
  void Cancel();
  bool Running() const { return running_; }
  // Runs an event loop until the run has ended.
  void Wait();

  void SetSeed(std::optional<quint64> seed) { batch_.SetSeed(seed); }
  TJobState& Job() { return job_; }
  const TJobState& Job() const { return job_; }
  TTagTransfer& Tags() { return tags_; }
  const TBatchRun::Summary& LastSummary() const { return batch_.LastSummary(); }
  // Options as the run left them (the fewer-than-10 rule unticks "Shuffle files").
  const TRunOptions& Options() const { return batch_.Options(); }

  // Each match of the scan, in the order found (in the run's thread).
  std::function<void(const QString&)> OnFileFound;
  // The fewer-than-10 rule changed the options: the window follows.
  std::function<void()> OnOrderedModeForced;
  // The run has ended.
  std::function<void()> OnFinished;

 private:
  void RunThread(TScanRequest request);
  void Finished();

  TJobState job_;
  TThreadedView view_;
  TTagTransfer tags_;
  TConverter converter_;
  TBatchRun batch_;
  std::unique_ptr<QThread> thread_;
  bool running_ = false;
};

}  // namespace vorlind
