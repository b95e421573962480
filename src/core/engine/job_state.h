#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/ports.h"

namespace vorlind {

// Bytes available to the user on the file system that holds path, or of its nearest existing
// parent folder; -1 when it cannot be measured.
qint64 MeasureFreeSpace(const QString& path);

// The one record of run state, shared by the batch run, the conversion and the progress window.
// Lives in the main thread: nothing else reads or writes it.
struct TJobState {
  bool Cancelled = false;
  QString DestinationDir;  // exactly as the destination field shows it
  qint64 TargetTotal = 0;
  qint64 OutputTotal = 0;
  qint64 DecodedTotal = 0;
  qint64 FreeSpace = 0;
  QString EncoderExeName;
  qint64 EncoderProcessId = 0;  // the process writing the current output (ours for WAV)
  std::optional<QStringList> FoundFiles;
  std::optional<QStringList> FoundSizes;  // decimal byte counts, same positions as FoundFiles
  QStringList CopyList;
  StreamHandle DecodeStream = 0;
  qint64 OverallPercent = 0;
  qint64 FilePercent = 0;
  RunView* ProgressWindow = nullptr;

  // Seam for the free-space measurement; tests put a fixed value here.
  std::function<qint64(const QString&)> FreeSpaceProbe = MeasureFreeSpace;

  void UpdateFreeSpace();
};

}  // namespace vorlind
