#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/batch/batch_run.h"
#include "core/engine/converter.h"
#include "core/engine/job_state.h"
#include "core/engine/tag_transfer.h"
#include "core/ports.h"

namespace vorlind {

class TmFileScan;

// One run from Process to its end, the same for the window, the command line and the tests: the
// checks, the scan and the run in copy, shuffled or ordered mode. Owns the job state, the tag
// transfer, the converter, the batch run and the scanner; the front end gives it the backends
// and its view. Lives in the thread that starts it, which must run an event loop until the run
// has ended (Wait does that for callers without one).
class TRunSession {
 public:
  struct Services {
    AudioLibrary& Audio;
    TagStore& Tags;
    ProcessControl& Processes;
    SystemActions& System;
  };

  // programFolder holds plugins/ and ends with a separator; executableName is the running
  // program's file name (the process that writes WAV); both come from the system backend. copy
  // shows the copy step its own way (a plain copy without one).
  TRunSession(Services services, RunView& view, TBatchRun::CopyFunction copy,
              const QString& programFolder, const QString& executableName);
  ~TRunSession();

  TRunSession(const TRunSession&) = delete;
  TRunSession& operator=(const TRunSession&) = delete;

  // The options a run really uses: copy mode always picks at random within the budget and
  // neither converts, keeps folders nor deletes; keeping folders converts every file in order.
  static TRunOptions EffectiveOptions(TRunOptions options);

  // The checks of Process in their order, then the scan; the run follows when it is ready.
  // False when a check refused (its message shown) or a run is going on.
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

  // Each match of the scan, in the order found, after the run has taken it.
  std::function<void(const QString&)> OnFileFound;
  // The scan has ended; the run follows (a front end may still cancel it here).
  std::function<void()> OnScanned;
  // The fewer-than-10 rule changed the options: the window follows.
  std::function<void()> OnOrderedModeForced;
  // The run has ended (or was refused after its scan had begun).
  std::function<void()> OnFinished;

 private:
  void Ready(const QStringList& searchResult);

  TJobState job_;
  TTagTransfer tags_;
  TConverter converter_;
  TBatchRun batch_;
  std::unique_ptr<TmFileScan> scanner_;
  bool running_ = false;
};

}  // namespace vorlind
