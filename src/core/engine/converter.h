#pragma once

#include <QString>

#include "core/engine/job_state.h"
#include "core/engine/run_options.h"
#include "core/engine/tag_transfer.h"
#include "core/ports.h"

namespace vorlind {

inline constexpr qint64 kMinimumFreeSpace = 5242880;
inline constexpr qint64 kBlockSize = 10000;

// How one conversion ended; the batch run reads only Cancelled, the command line counts these.
enum class TConvertResult { Converted, Skipped, NoStream, Failed, Cancelled };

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

  // Forgets what was shown once per run (a refused priority change).
  void BeginRun();

  TConvertResult ConvertFile(const QString& sourcePath, const TRunOptions& options);

  // The final path of an output for a source, before the overwrite policy is applied.
  static QString FinalPathFor(const QString& sourcePath, const QString& destinationDir,
                              const QString& nameSuffix, bool keepStructure);
  // The next numbered name: "a(1).mp3" for "a.mp3", "a(3).mp3" for "a(2).mp3".
  static QString NumberedPath(const QString& path, const QString& nameSuffix);

 private:
  void ApplyEncoderPriority();
  void ShowOverallProgress(const TRunOptions& options, const QString& workPath, qint64 position);
  bool MoveIntoPlace(const QString& workPath, QString& finalPath, const QString& suffix,
                     bool replace);

  TJobState& job_;
  Services services_;
  RunView& view_;
  QString programFolder_;
  QString ownExecutableName_;
  bool priorityErrorShown_ = false;
};

}  // namespace vorlind
