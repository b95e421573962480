#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

#include "core/ports.h"

namespace vorlind {

// Bytes available to the user on the file system that holds path, or of its nearest existing
// parent folder; -1 when it cannot be measured.
qint64 MeasureFreeSpace(const QString& path);

// An encoder writing an output now: its process (ours for WAV) and the executable's name.
struct TRunningEncoder {
  qint64 ProcessId = 0;
  QString ExeName;
  bool operator==(const TRunningEncoder&) const = default;
};

// The encoders of the conversions running now, and the one started last, for the priority
// slider. Any thread.
class TRunningEncoders {
 public:
  void Add(const TRunningEncoder& encoder);
  void Remove(const TRunningEncoder& encoder);
  QList<TRunningEncoder> Snapshot() const;
  // The encoder started last, running or not; none before the first conversion of a run.
  TRunningEncoder Last() const;
  void Clear();

 private:
  mutable QMutex mutex_;
  QList<TRunningEncoder> encoders_;
  TRunningEncoder last_;
};

// The one record of run state, shared by the batch run, the conversions and the progress window.
// The run's thread owns it from the start of a run to its end; the windows touch only the
// cancel flag and the running encoders, which any thread may.
struct TJobState {
  std::atomic<bool> Cancelled = false;
  QString DestinationDir;  // exactly as the destination field shows it
  qint64 TargetTotal = 0;
  std::atomic<qint64> OutputTotal = 0;  // added to by the conversions as they end
  std::atomic<qint64> DecodedTotal = 0;
  qint64 FreeSpace = 0;
  TRunningEncoders Encoders;  // the encoders writing outputs now (ours for WAV)
  std::optional<QStringList> FoundFiles;
  // Decimal byte counts, same positions as FoundFiles; empty for a size not measured yet.
  std::optional<QStringList> FoundSizes;
  QStringList CopyList;
  StreamHandle DecodeStream = 0;
  std::atomic<qint64> OverallPercent = 0;
  qint64 FilePercent = 0;
  RunView* ProgressWindow = nullptr;

  // Seam for the free-space measurement; tests put a fixed value here.
  std::function<qint64(const QString&)> FreeSpaceProbe = MeasureFreeSpace;

  void UpdateFreeSpace();
};

}  // namespace vorlind
