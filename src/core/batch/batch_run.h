#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "core/batch/copier.h"
#include "core/batch/fill_plan.h"
#include "core/engine/converter.h"
#include "core/engine/job_state.h"
#include "core/engine/run_options.h"
#include "core/ports.h"

namespace vorlind {

// What the scanner is given for a run: the folder entries and the file patterns.
struct TScanRequest {
  QStringList Paths;
  QStringList Filters;
  bool SubDirs = true;
};

// A file handed to a conversion, with the source entry it was found under.
struct TFoundSource {
  TFoundSource(QString path, QString root = {}) : Path(std::move(path)), Root(std::move(root)) {}
  QString Path;
  QString Root;
};

// What the main window (or the command line) hands to a run.
struct TBatchInputs {
  QStringList SourceEntries;  // the source list: folders and files, full paths
  QString DestinationText;    // the destination field, as it shows
  TRunOptions Options;
};

// The batch run: the checks of Process, the found-file handler and the run on the scanner's
// ready event, in copy, shuffled converting and ordered converting mode. Lives in the main
// thread; the scanner's worker only hands it results there.
class TBatchRun {
 public:
  // The copy step: the front end shows its progress its own way (a dialog, a progress line).
  using CopyFunction =
      std::function<CopyResult(const QStringList& files, const QString& destination)>;

  TBatchRun(TJobState& job, TConverter& converter, AudioLibrary& audio, SystemActions& system,
            RunView& view, CopyFunction copy);

  // Seeds the random picks of the next runs (the clock otherwise).
  void SetSeed(std::optional<quint64> seed) { seed_ = seed; }

  // The checks of Process in their order. On success the job state is prepared and the scan
  // request returned; a refusal has shown its message and returns nothing.
  std::optional<TScanRequest> Start(const TBatchInputs& inputs);

  // The scanner's found-file event; root is the source entry the walk found it under.
  void FileFound(const QString& path, const QString& root = {});

  // The scanner's ready event: the whole run. searchResult is consulted only for emptiness;
  // unreadableNames (shown escaped) were left out and are listed in one message at the end.
  void Ready(const QStringList& searchResult, const QStringList& unreadableNames = {});

  // Options as the run left them (the fewer-than-10 rule unticks "Shuffle files").
  const TRunOptions& Options() const { return inputs_.Options; }

  // Counts of the last run, for the command line's summary and exit status.
  struct Summary {
    int Converted = 0;
    int Failed = 0;
    int Skipped = 0;
    int Copied = 0;
    qint64 CopiedBytes = 0;
    bool StoppedEarly = false;  // the run was cancelled before its last file
    QStringList CopyFailures;
    bool NothingFound = false;
    bool NothingFits = false;
    bool ShutdownRequested = false;
    int Unreadable = 0;  // files left out because their names cannot be read
    // Each file copied or converted (in a dry run: planned), in list or fill order.
    QList<TFileOutcome> Done;
    // Each file that failed, with its message.
    QList<TFileOutcome> Failures;
  };
  const Summary& LastSummary() const { return summary_; }

  // Told when the fewer-than-10 rule changes the options, so the window can follow.
  std::function<void()> OnOrderedModeForced;

 private:
  struct Slot;
  // What a converting loop hands out next: a source, and for a fill its pick.
  struct Handout {
    QString Source;
    QString Root;  // the source entry it was found under
    TConversionFill::Pick Pick;
  };
  // room: the budget left less the predictions in flight (inFlight).
  using HandoutFunction =
      std::function<TConversionFill::Step(qint64 room, qint64 inFlight, Handout& out)>;
  // The plan of a random run: the files found, the fill options, the destination's history.
  TFillPlan MakePlan();
  TFillTags ReadFillTags(const QString& path);
  double SecondsOf(const QString& path);
  // The history after a fill placed these files.
  void SaveHistory(const TFillPlan& plan, const std::vector<qsizetype>& placed);
  CopyResult CopyInFolders(const QStringList& picked);
  // Converts the sources that next() hands out, up to Options().Jobs at once, each on a thread
  // of its own; with a fill, the run stops when the outputs reach the size limit and the
  // conversions still going then leave nothing, and the fill is told how each ended. Names are
  // taken in the order handed out.
  void ConvertAtOnce(const HandoutFunction& next, TConversionFill* fill);
  void ShowProgressOf(const std::vector<std::unique_ptr<Slot>>& lanes, int done, bool budget);
  void CopyMode();
  void ConvertingBranch();
  void ShuffledMode();
  void OrderedMode();
  void Count(TConvertResult result);
  void Count(TConvertResult result, const TFileOutcome& outcome, qsizetype order);
  CopyResult CopyPicked(const QStringList& picked, const QString& destination);
  QString RootOf(qsizetype index) const;
  void Shutdown();
  void ReportUnreadable();
  void End();

  TJobState& job_;
  TConverter& converter_;
  AudioLibrary& audio_;
  SystemActions& system_;
  RunView& view_;
  CopyFunction copy_;
  TBatchInputs inputs_;
  std::optional<quint64> seed_;
  std::mt19937_64 random_;
  Summary summary_;
  QStringList unreadable_;
  QString scanFolder_;  // of the last file found
  // The entry each found file came from, same positions as FoundFiles until a random pick
  // reorders that; read only by the ordered mode, the one that keeps folders.
  QStringList foundRoots_;
  TNameRules nameRules_;
  QList<std::pair<qsizetype, TFileOutcome>> done_;  // with the order each file was handed out
  qsizetype counted_ = 0;
};

// "   Files to convert: 12   Files converted: 3"
QString OrderedStatusText(qsizetype total, qsizetype done);

}  // namespace vorlind
