#pragma once

#include <QString>

#include "core/engine/job_state.h"
#include "core/engine/run_options.h"
#include "core/engine/tag_transfer.h"
#include "core/files/file_safety.h"
#include "core/files/file_set.h"
#include "core/ports.h"

namespace vorlind {

inline constexpr qint64 kMinimumFreeSpace = 5242880;
inline constexpr qint64 kBlockSize = 10000;
inline constexpr qint64 kCheckBlockSize = 1 << 16;

// "Can't write to destination folder: FOLDER", a blank line and the system's reason.
QString CantWriteText(const QString& folder, const QString& reason);

// How one conversion ended; the batch run reads only Cancelled, the command line counts these.
// NotAFile: the source is a FIFO, device, socket or folder, reported and skipped.
enum class TConvertResult { Converted, Skipped, NoStream, Failed, Cancelled, NotAFile };

// Converts one source into one output in the destination folder: decode, encode, tags, name.
// Lives in the main thread; between two blocks of audio it lets the run view deliver events.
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

  // Forgets what was shown once per run (a refused priority change) and the run's files.
  void BeginRun();
  // The run's sources: no output ever replaces one of them, waiting or done. Each converted
  // source and each output is remembered too, so no output replaces another of the same run.
  void AddRunSources(const QStringList& sources);

  TConvertResult ConvertFile(const QString& sourcePath, const TRunOptions& options);

  // The final path of an output for a source, before the overwrite policy is applied.
  static QString FinalPathFor(const QString& sourcePath, const QString& destinationDir,
                              const QString& nameSuffix, bool keepStructure);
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
  bool IsRunFile(const QString& path) const;
  void ReportEncoderFailure(const QString& sourcePath, const QString& reason);
  // The output decodes; with measureLength, it lasts as long as the source (within 2 %, at
  // least a second), measured by decoding it whole.
  OutputCheck CheckOutput(const QString& workPath, double sourceSeconds, bool measureLength);

  TJobState& job_;
  Services services_;
  RunView& view_;
  QString programFolder_;
  QString ownExecutableName_;
  bool priorityErrorShown_ = false;
  qint64 lastOutputSize_ = 0;  // of the output being written, as last measured
  TFileSet runSources_;
  TFileSet runOutputs_;
};

}  // namespace vorlind
