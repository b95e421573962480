#pragma once

#include <QMutex>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "core/engine/job_state.h"
#include "core/engine/run_options.h"
#include "core/engine/tag_transfer.h"
#include "core/files/file_safety.h"
#include "core/files/file_set.h"
#include "core/files/safe_names.h"
#include "core/ports.h"

namespace vorlind {

inline constexpr qint64 kMinimumFreeSpace = 5242880;
inline constexpr qint64 kBlockSize = 10000;
inline constexpr qint64 kCheckBlockSize = 1 << 16;

// Whole percent of part in whole, truncated toward zero (0 when whole is not positive), and the
// same clamped to what a gauge shows.
qint64 Percent(double part, double whole);
int GaugeValue(qint64 percent);

// "Can't write to destination folder: FOLDER", a blank line and the system's reason.
QString CantWriteText(const QString& folder, const QString& reason);

// How one conversion ended; the batch run reads only Cancelled, the command line counts these.
// NotAFile: the source is a FIFO, device, socket or folder, reported and skipped.
enum class TConvertResult { Converted, Skipped, NoStream, Failed, Cancelled, NotAFile };

// The files of one run, shared by the conversions running at once: no output ever replaces one of
// them, and a name chosen for an output stays taken until that conversion has ended. Any thread.
class TRunFiles {
 public:
  void Clear();
  void AddSources(const QStringList& sources);
  void AddSource(const QString& source);
  void AddOutput(const QString& path);
  // A source of the run, waiting or done, or an output it has placed.
  bool IsRunFile(const QString& path) const;
  // Names chosen for conversions still running.
  bool IsReserved(const QString& path) const;
  void Reserve(const QString& path);
  void Release(const QString& path);
  // True the first time in a run: a refused priority change is said once.
  bool FirstPriorityFailure();

 private:
  mutable QMutex mutex_;
  TFileSet sources_;
  TFileSet outputs_;
  QSet<QString> reserved_;
  bool priorityFailureShown_ = false;
};

// Where an output goes, chosen before its conversion starts so that several conversions at once
// number their collisions as if they had run one after another in list order.
struct TOutputName {
  QString FinalPath;     // numbered already when its name was taken
  bool Skip = false;     // the name exists and the policy says skip
  bool Replace = false;  // the name exists and may be overwritten
};

// What became of the last file a converter was given, for the run's listing, playlist and report.
struct TFileOutcome {
  QString Source;
  QString Output;    // the final path, when converted (or planned, in a dry run)
  qint64 Bytes = 0;  // the output's size; in a dry run a prediction
  QString Message;   // the last message shown about the file (why it failed)
};

// Converts one source into one output in the destination folder: decode, encode, tags, name.
// One converter converts one file at a time, on whichever thread calls it; several converters
// sharing one TRunFiles may run at once. Between two blocks of audio it lets the run view deliver
// events and checks the cancel flag.
class TConverter {
 public:
  struct Services {
    AudioLibrary& Audio;
    TTagTransfer& Tags;  // the program's one TagLibrary
    ProcessControl& Processes;
    SystemActions& System;
  };

  // programFolder ends with a separator; ownExecutableName names the process that writes WAV.
  TConverter(TJobState& job, Services services, RunView& view, QString programFolder,
             QString ownExecutableName);

  // Another converter for the same run, to convert a file while this one converts another: the
  // same job, backends and run files, its own tag transfer and view.
  std::unique_ptr<TConverter> Sibling(TTagTransfer& tags, RunView& view);
  // Forgets what was shown once per run (a refused priority change) and the run's files.
  void BeginRun();
  // The run's sources: no output ever replaces one of them, waiting or done. Each converted
  // source and each output is remembered too, so no output replaces another of the same run.
  void AddRunSources(const QStringList& sources);

  // The rules the names made in the destination follow (set before the run's conversions).
  void SetNameRules(const TNameRules& rules) { nameRules_ = rules; }

  // Chooses and takes the output name of a source now, under the overwrite policy; Release
  // gives it back after the conversion (placed outputs stay known as the run's). root is the
  // source entry the file was found under (its folder for a file entry), for keeping the
  // folders below it. A subfolder (a fill's "001") puts the output there inside the destination.
  TOutputName ReserveOutput(const QString& sourcePath, const TRunOptions& options,
                            const QString& root = {}, const QString& subfolder = {});
  void ReleaseOutput(const TOutputName& name);

  // Converts one file. With reserved, the output takes that name; otherwise one is chosen now.
  // A dry run only opens the source and takes the name it would write, keeping it for the run.
  TConvertResult ConvertFile(const QString& sourcePath, const TRunOptions& options,
                             const TOutputName* reserved = nullptr, const QString& root = {});
  const TFileOutcome& LastOutcome() const { return outcome_; }

  // While set and true, the conversion ends as a cancelled one does (nothing left behind).
  void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
  // Asked with a finished output's size just before it is put in place; false drops it as a
  // cancelled one. The admission counts the output in the job's total itself.
  void SetAdmission(std::function<bool(qint64 bytes)> admit) { admit_ = std::move(admit); }

  // The conversion going on now, for a display of several at once. Any thread.
  qint64 CurrentPosition() const { return position_; }
  qint64 CurrentLength() const { return length_; }
  qint64 CurrentOutputSize() const { return lastOutputSize_; }
  TTagTransfer& Tags() { return services_.Tags; }
  // The encoder of the last conversion started.
  QString EncoderExeName() const { return encoderExeName_; }

  // The final path of an output for a source, before the overwrite policy is applied. Keeping
  // the structure keeps the folders below root, or without one the whole path below /. The
  // names made follow rules.
  static QString FinalPathFor(const QString& sourcePath, const QString& destinationDir,
                              const QString& nameSuffix, bool keepStructure,
                              const QString& root = {}, const TNameRules& rules = {});
  // The next numbered name: "a(1).mp3" for "a.mp3", "a(3).mp3" for "a(2).mp3".
  static QString NumberedPath(const QString& path, const QString& nameSuffix);

 private:
  struct OutputCheck {
    bool Decodes = false;
    QString Complete;  // empty, or why the output is not a whole copy of the source
  };

  void ApplyEncoderPriority();
  void ShowOverallProgress(const TRunOptions& options, const QString& workPath, qint64 position);
  RenameResult MoveIntoPlace(const QString& workPath, QString& finalPath, const QString& suffix,
                             bool replace);
  bool Stopped() const;
  void ReportEncoderFailure(const QString& sourcePath, const QString& reason);
  // Shows a message about the file being converted, and keeps it as its outcome's.
  void Report(const QString& text, const QString& title, MessageIcon icon);
  TConvertResult Plan(const QString& sourcePath, const TRunOptions& options,
                      const TOutputName* reserved, const QString& root);
  // The output decodes; with measureLength, it lasts as long as the source (within 2 %, at
  // least a second), measured by decoding it whole.
  OutputCheck CheckOutput(const QString& workPath, double sourceSeconds, bool measureLength);

  TJobState& job_;
  Services services_;
  RunView& view_;
  QString programFolder_;
  QString ownExecutableName_;
  QString encoderExeName_;
  qint64 encoderProcessId_ = 0;
  const std::atomic<bool>* stop_ = nullptr;
  std::function<bool(qint64)> admit_;
  std::atomic<qint64> position_ = 0;
  std::atomic<qint64> length_ = 0;
  std::atomic<qint64> lastOutputSize_ = 0;  // of the output being written, as last measured
  TFileOutcome outcome_;
  TNameRules nameRules_;
  TRunFiles ownFiles_;
  TRunFiles* files_ = &ownFiles_;
};

}  // namespace vorlind
