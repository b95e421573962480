#include "core/engine/converter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/engine/formats.h"
#include "core/engine/priority.h"
#include "core/engine/size_prediction.h"
#include "core/files/file_safety.h"

namespace vorlind {
namespace {

const QString kNoStream = QStringLiteral("Can't create stream from ");
const QString kNoSpace = QStringLiteral("Not enough free space on target drive!");
const QString kNoEncoder = QStringLiteral("Can't start encoder ");
const QString kEncoderFailed = QStringLiteral("Encoder failed on ");
const QString kErrorTitle = QStringLiteral("Error!");
const QString kAppTitle = QString::fromLatin1(kApplicationTitle);

qint64 FileSizeOr(const QString& path, qint64 fallback) {
  QFileInfo info(path);
  return info.exists() ? info.size() : fallback;
}

}  // namespace

qint64 Percent(double part, double whole) {
  if (whole <= 0) return 0;
  const double value = std::trunc(part / whole * 100.0);
  return static_cast<qint64>(std::clamp(value, -1e15, 1e15));
}

int GaugeValue(qint64 percent) { return static_cast<int>(std::clamp<qint64>(percent, 0, 100)); }

QString CantWriteText(const QString& folder, const QString& reason) {
  return QStringLiteral("Can't write to destination folder: ") + folder + QStringLiteral("\n\n") +
         reason;
}

TConverter::TConverter(TJobState& job, Services services, RunView& view, QString programFolder,
                       QString ownExecutableName)
    : job_(job),
      services_(services),
      view_(view),
      programFolder_(std::move(programFolder)),
      ownExecutableName_(std::move(ownExecutableName)) {}

void TRunFiles::Clear() {
  const QMutexLocker lock(&mutex_);
  sources_.Clear();
  outputs_.Clear();
  reserved_.clear();
  priorityFailureShown_ = false;
}

void TRunFiles::AddSources(const QStringList& sources) {
  const QMutexLocker lock(&mutex_);
  for (const QString& source : sources) sources_.Add(source);
}

void TRunFiles::AddSource(const QString& source) {
  const QMutexLocker lock(&mutex_);
  sources_.Add(source);
}

void TRunFiles::AddOutput(const QString& path) {
  const QMutexLocker lock(&mutex_);
  outputs_.Add(path);
}

bool TRunFiles::IsRunFile(const QString& path) const {
  const QMutexLocker lock(&mutex_);
  return sources_.Contains(path) || outputs_.Contains(path);
}

bool TRunFiles::IsReserved(const QString& path) const {
  const QMutexLocker lock(&mutex_);
  return reserved_.contains(QDir::cleanPath(path));
}

void TRunFiles::Reserve(const QString& path) {
  const QMutexLocker lock(&mutex_);
  reserved_.insert(QDir::cleanPath(path));
}

void TRunFiles::Release(const QString& path) {
  const QMutexLocker lock(&mutex_);
  reserved_.remove(QDir::cleanPath(path));
}

bool TRunFiles::FirstPriorityFailure() {
  const QMutexLocker lock(&mutex_);
  return !std::exchange(priorityFailureShown_, true);
}

std::unique_ptr<TConverter> TConverter::Sibling(TTagTransfer& tags, RunView& view) {
  auto sibling = std::make_unique<TConverter>(
      job_, Services{services_.Audio, tags, services_.Processes, services_.System}, view,
      programFolder_, ownExecutableName_);
  sibling->files_ = files_;
  sibling->nameRules_ = nameRules_;
  return sibling;
}

void TConverter::BeginRun() { files_->Clear(); }

void TConverter::AddRunSources(const QStringList& sources) { files_->AddSources(sources); }

TOutputName TConverter::ReserveOutput(const QString& sourcePath, const TRunOptions& options,
                                      const QString& root, const QString& subfolder) {
  TOutputName name;
  if (!IsValidFormat(options.FormatIndex)) return name;
  const QString suffix = QString::fromUtf8(OutputFormat(options.FormatIndex).NameSuffix);
  const QString destination = subfolder.isEmpty()
                                  ? job_.DestinationDir
                                  : job_.DestinationDir + QLatin1Char('/') + subfolder;
  QString finalPath = FinalPathFor(sourcePath, destination, suffix, options.KeepStructure,
                                   options.StructureBelowSource ? root : QString(), nameRules_);
  // A link takes a name as a file does, even one that leads nowhere; a folder does not. A name
  // chosen for a conversion still running is taken as if its output were there.
  const auto taken = [this](const QString& path) {
    return NameTaken(path) || files_->IsReserved(path);
  };
  const QFileInfo finalInfo(finalPath);
  const bool isTaken = taken(finalPath);
  const bool exists = isTaken && !(finalInfo.isDir() && !finalInfo.isSymLink());
  name.FinalPath = finalPath;
  // Overwrite never reaches a file of this run: its sources, waiting or done, and its outputs.
  const bool ofThisRun = files_->IsReserved(finalPath) || files_->IsRunFile(finalPath);
  // Update leaves an output at least as new as its source; another source's output of this run
  // is numbered as overwrite numbers it.
  const bool upToDate = exists && options.OverwritePolicy == kUpdateExisting && !ofThisRun &&
                        QFileInfo(sourcePath).lastModified() <= finalInfo.lastModified();
  if (exists && (options.OverwritePolicy == kSkipFile || upToDate)) {
    name.Skip = true;
    return name;
  }
  name.Replace =
      exists && !ofThisRun &&
      (options.OverwritePolicy == kOverwriteExisting || options.OverwritePolicy == kUpdateExisting);
  if (isTaken && !name.Replace) {
    while (taken(name.FinalPath)) name.FinalPath = NumberedPath(name.FinalPath, suffix);
  }
  files_->Reserve(name.FinalPath);
  return name;
}

void TConverter::ReleaseOutput(const TOutputName& name) {
  if (!name.Skip && !name.FinalPath.isEmpty()) files_->Release(name.FinalPath);
}

bool TConverter::Stopped() const { return job_.Cancelled || (stop_ && *stop_); }

QString TConverter::FinalPathFor(const QString& sourcePath, const QString& destinationDir,
                                 const QString& nameSuffix, bool keepStructure, const QString& root,
                                 const TNameRules& rules) {
  const QFileInfo source(sourcePath);
  QString name = source.fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  name = SafeComponent((dot < 0 ? name : name.left(dot)) + nameSuffix, rules);
  if (!keepStructure) return destinationDir + QLatin1Char('/') + name;
  QString folder = source.absolutePath();
  const QString below = QDir(root).relativeFilePath(folder);
  const bool outside = below == QLatin1String("..") || below.startsWith(QLatin1String("../"));
  if (!root.isEmpty() && !outside) {
    // Only the folders below the entry the file was found under.
    folder = below == QLatin1String(".") ? QString() : below;
    if (folder.isEmpty()) return destinationDir + QLatin1Char('/') + name;
  } else {
    // The root plays the drive's part: /home/ann/Rock/a.ogg keeps home/ann/Rock.
    while (folder.startsWith(QLatin1Char('/'))) folder.remove(0, 1);
  }
  return destinationDir + QLatin1Char('/') + SafeRelativePath(folder, rules) + QLatin1Char('/') +
         name;
}

QString TConverter::NumberedPath(const QString& path, const QString& nameSuffix) {
  const QString stem = path.left(path.size() - nameSuffix.size());
  static const QRegularExpression numbered(QStringLiteral("\\((\\d+)\\)$"));
  const QRegularExpressionMatch match = numbered.match(stem);
  // A parenthesised number counts only in the file name, never in a folder above it.
  if (match.hasMatch() && match.capturedStart() > stem.lastIndexOf(QLatin1Char('/'))) {
    bool ok = false;
    const qulonglong n = match.captured(1).toULongLong(&ok);
    if (ok && n < std::numeric_limits<qulonglong>::max()) {
      return stem.left(match.capturedStart()) + QStringLiteral("(%1)").arg(n + 1) + nameSuffix;
    }
  }
  return stem + QStringLiteral("(1)") + nameSuffix;
}

TConvertResult TConverter::ConvertFile(const QString& sourcePath, const TRunOptions& options,
                                       const TOutputName* reserved, const QString& root) {
  AudioLibrary& audio = services_.Audio;
  files_->AddSource(sourcePath);
  position_ = 0;
  length_ = 0;
  lastOutputSize_ = 0;
  outcome_ = TFileOutcome{sourcePath, {}, 0, {}};

  // A FIFO or a device would block the open for ever, and a folder is no audio.
  const QFileInfo sourceInfo(sourcePath);
  if (sourceInfo.exists() && !sourceInfo.isFile()) {
    Report(QStringLiteral("Not a regular file: ") + sourcePath, kAppTitle, MessageIcon::Warning);
    return TConvertResult::NotAFile;
  }
  if (options.DryRun) return Plan(sourcePath, options, reserved, root);

  const StreamHandle stream = audio.OpenStream(sourcePath);
  if (stream == 0) {
    Report(kNoStream + sourcePath, kAppTitle, MessageIcon::None);
    return TConvertResult::NoStream;
  }
  // Every way out releases the stream, and with it an encoder still attached.
  const auto releaseStream = qScopeGuard([&] { audio.Free(stream); });

  const qint64 freeSpace =
      job_.FreeSpaceProbe ? job_.FreeSpaceProbe(job_.DestinationDir) : qint64{-1};
  if (freeSpace < kMinimumFreeSpace) {
    // A destination that takes no file at all says why, rather than blame the space.
    const QString problem = WriteProblem(job_.DestinationDir);
    if (problem.isEmpty()) {
      Report(kNoSpace, kErrorTitle, MessageIcon::Error);
    } else {
      Report(CantWriteText(job_.DestinationDir, problem), kErrorTitle, MessageIcon::Error);
    }
    job_.Cancelled = true;
    return TConvertResult::Cancelled;
  }

  // What TagLib cannot read comes from the decoder, which has the file open already.
  services_.Tags.ReadSourceTags(sourcePath, [&] { return audio.StreamTags(stream); });

  if (!IsValidFormat(options.FormatIndex)) {
    // Every file would fail alike: say so once and stop the run.
    Report(QStringLiteral("No output format is selected."), kErrorTitle, MessageIcon::Error);
    job_.Cancelled = true;
    return TConvertResult::Failed;
  }
  const TOutputFormat& format = OutputFormat(options.FormatIndex);
  const QString suffix = QString::fromUtf8(format.NameSuffix);
  encoderExeName_ = EncoderExeNameFor(options.FormatIndex, ownExecutableName_);

  const TOutputName chosen = reserved ? *reserved : ReserveOutput(sourcePath, options, root);
  const auto releaseName = qScopeGuard([&] {
    if (!reserved) ReleaseOutput(chosen);
  });
  if (chosen.Skip) return TConvertResult::Skipped;
  QString finalPath = chosen.FinalPath;
  const bool replace = chosen.Replace;
  const QString folder = QFileInfo(finalPath).path();
  std::error_code folderError;
  std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), folderError);
  if (folderError) {
    // One file's folder (a name too long, say): the next file may well fare better.
    Report(CantWriteText(folder, QString::fromLocal8Bit(folderError.message())), kErrorTitle,
           MessageIcon::Error);
    return TConvertResult::Failed;
  }

  // A private folder for the encoder: whatever it leaves there, even when killed, goes with it.
  QTemporaryDir workFolder(folder + QStringLiteral("/.vorlind-XXXXXX"));
  if (!workFolder.isValid()) {
    Report(CantWriteText(folder, workFolder.errorString()), kErrorTitle, MessageIcon::Error);
    job_.Cancelled = true;
    return TConvertResult::Failed;
  }
  const QString workPath = workFolder.filePath(QStringLiteral("output") + suffix);

  const EncoderCommand command = BuildEncoderCommand(
      options.FormatIndex, options.PresetIndex, options.ExpandedView, workPath, programFolder_);
  // A slow or stalled encoder keeps the windows alive and the cancel flag heard.
  audio.SetWaitHook(stream, [this] {
    view_.ProcessPendingEvents();
    return Stopped();
  });
  const EncoderResult started = audio.StartEncoder(stream, command);
  if (!started.Ok) {
    // Every later file would fail the same way: end the run.
    QString text = kNoEncoder + (command.Program.isEmpty() ? command.OutputPath : command.Program);
    if (!started.ErrorText.isEmpty()) text += QStringLiteral("\n\n") + started.ErrorText;
    Report(text, kErrorTitle, MessageIcon::Error);
    job_.Cancelled = true;
    audio.StopEncoder(stream);
    return TConvertResult::Failed;
  }
  // Only this encoder's process gets the slider's priority; WAV is written by ours.
  encoderProcessId_ =
      started.ProcessId > 0 ? started.ProcessId : QCoreApplication::applicationPid();
  const TRunningEncoder running{encoderProcessId_, encoderExeName_};
  job_.Encoders.Add(running);
  const auto encoderGone = qScopeGuard([&] { job_.Encoders.Remove(running); });

  ApplyEncoderPriority();
  view_.SetFilePercent(0);
  length_ = audio.Length(stream);

  std::vector<char> buffer(kBlockSize);
  bool encoderStopped = false;
  EncoderResult stopped;
  while (audio.IsActive(stream)) {
    audio.Read(stream, buffer.data(), kBlockSize);
    view_.ProcessPendingEvents();
    if (Stopped()) {
      audio.Stop(stream);
      stopped = audio.StopEncoder(stream);
      encoderStopped = true;
      break;
    }
    const qint64 position = audio.Position(stream);
    position_ = position;
    view_.SetFilePercent(GaugeValue(Percent(double(position), double(length_))));
    ShowOverallProgress(options, workPath, position);
  }

  const qint64 finalPosition = audio.Position(stream);
  if (!encoderStopped) stopped = audio.StopEncoder(stream);

  const bool cancelled = Stopped();
  const bool failed = !cancelled && !stopped.Ok;
  // A cancelled output counts with the size last measured while it grew (none in ordered mode);
  // one stopped because the budget is full counts nothing: it is not kept.
  if (job_.Cancelled) {
    job_.OutputTotal += lastOutputSize_;
  } else if (!failed && !cancelled && !admit_) {
    job_.OutputTotal += FileSizeOr(workPath, 0);
  }
  job_.DecodedTotal += finalPosition;
  position_ = 0;  // counted in the total now: a display adding both must not count it twice
  if (cancelled) return TConvertResult::Cancelled;
  if (failed) {
    ReportEncoderFailure(sourcePath, stopped.ErrorText);
    return TConvertResult::Failed;
  }

  // An encoder may end well and leave nothing usable: that is a failure, never a success.
  const OutputCheck check =
      CheckOutput(workPath, audio.BytesToSeconds(stream, finalPosition), options.DeleteSource);
  if (!check.Decodes) {
    ReportEncoderFailure(sourcePath, QStringLiteral("Its output is empty or cannot be decoded."));
    return TConvertResult::Failed;
  }

  services_.Tags.WriteOutputTags(workPath);
  // Among several at once, an output the budget no longer takes is dropped like a cancelled one.
  if (admit_ && !admit_(FileSizeOr(workPath, 0))) return TConvertResult::Cancelled;
  if (admit_) lastOutputSize_ = 0;
  const RenameResult placed = MoveIntoPlace(workPath, finalPath, suffix, replace);
  if (!placed.Ok()) {
    QString text = QStringLiteral("Can't create file ") + finalPath;
    if (!placed.Reason.isEmpty()) text += QStringLiteral("\n\n") + placed.Reason;
    Report(text, kErrorTitle, MessageIcon::Error);
    return TConvertResult::Failed;
  }
  files_->AddOutput(finalPath);
  outcome_.Output = finalPath;
  outcome_.Bytes = FileSizeOr(finalPath, 0);

  if (options.DeleteSource) {
    if (!check.Complete.isEmpty()) {
      view_.ShowMessage(QStringLiteral("Source file kept: ") + sourcePath + QStringLiteral("\n\n") +
                            check.Complete,
                        kAppTitle, MessageIcon::Warning);
    } else if (!SameFile(finalPath, sourcePath)) {
      services_.System.MoveToTrash(sourcePath);
    }
  }
  return TConvertResult::Converted;
}

void TConverter::ReportEncoderFailure(const QString& sourcePath, const QString& reason) {
  QString text = kEncoderFailed + sourcePath;
  if (!reason.trimmed().isEmpty()) text += QStringLiteral("\n\n") + reason.trimmed();
  Report(text, kErrorTitle, MessageIcon::Error);
}

void TConverter::Report(const QString& text, const QString& title, MessageIcon icon) {
  outcome_.Message = text;
  view_.ShowMessage(text, title, icon);
}

TConvertResult TConverter::Plan(const QString& sourcePath, const TRunOptions& options,
                                const TOutputName* reserved, const QString& root) {
  AudioLibrary& audio = services_.Audio;
  const StreamHandle stream = audio.OpenStream(sourcePath);
  if (stream == 0) {
    Report(kNoStream + sourcePath, kAppTitle, MessageIcon::None);
    return TConvertResult::NoStream;
  }
  const double seconds = audio.BytesToSeconds(stream, audio.Length(stream));
  audio.Free(stream);
  // The name stays taken for the rest of the run, as the real output would take it.
  const TOutputName name = reserved ? *reserved : ReserveOutput(sourcePath, options, root);
  if (name.Skip) return TConvertResult::Skipped;
  outcome_.Output = name.FinalPath;
  outcome_.Bytes =
      PredictedOutputBytes(options.FormatIndex, options.PresetIndex, options.ExpandedView, seconds);
  // A tight fill admits the predicted output as it would the real one.
  if (admit_) return admit_(outcome_.Bytes) ? TConvertResult::Converted : TConvertResult::Cancelled;
  job_.OutputTotal += outcome_.Bytes;
  return TConvertResult::Converted;
}

TConverter::OutputCheck TConverter::CheckOutput(const QString& workPath, double sourceSeconds,
                                                bool measureLength) {
  OutputCheck check;
  AudioLibrary& audio = services_.Audio;
  const StreamHandle output = audio.OpenStream(workPath);
  if (output == 0) return check;
  check.Decodes = true;
  if (measureLength) {
    // The whole output is decoded: a container's own duration may be an estimate.
    std::vector<char> buffer(kCheckBlockSize);
    qint64 bytes = 0;
    while (audio.IsActive(output)) bytes += audio.Read(output, buffer.data(), kCheckBlockSize);
    const double seconds = audio.BytesToSeconds(output, bytes);
    const double allowed = std::max(sourceSeconds * 0.02, 1.0);
    if (std::abs(seconds - sourceSeconds) > allowed) {
      check.Complete = QStringLiteral("Its output lasts %1 s, the source %2 s.")
                           .arg(seconds, 0, 'f', 1)
                           .arg(sourceSeconds, 0, 'f', 1);
    }
  }
  audio.Free(output);
  return check;
}

void TConverter::ShowOverallProgress(const TRunOptions& options, const QString& workPath,
                                     qint64 position) {
  if (options.Shuffle) {
    lastOutputSize_ = FileSizeOr(workPath, lastOutputSize_);
    job_.OverallPercent =
        Percent(double(job_.OutputTotal + lastOutputSize_), double(job_.TargetTotal));
  } else {
    job_.OverallPercent = Percent(double(position + job_.DecodedTotal), double(job_.TargetTotal));
  }
  view_.SetOverallPercent(GaugeValue(job_.OverallPercent));
}

RenameResult TConverter::MoveIntoPlace(const QString& workPath, QString& finalPath,
                                       const QString& suffix, bool replace) {
  // Someone may have taken the name meanwhile: what the policy kept is never replaced.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const RenameResult result = RenameInPlace(services_.System, workPath, finalPath, replace);
    if (result.State != RenameResult::Status::NameTaken) return result;
    finalPath = NumberedPath(finalPath, suffix);
  }
  RenameResult result;
  result.State = RenameResult::Status::Failed;
  return result;
}

void TConverter::ApplyEncoderPriority() {
  if (encoderExeName_.isEmpty()) return;
  const PriorityResult result =
      ApplyProcessPriority(services_.Processes, view_, encoderProcessId_,
                           ExeFileNamePart(encoderExeName_), view_.PrioritySliderPosition() + 1);
  // A refusal is said once per run; the encoder goes on at the priority it has.
  if (result.State == PriorityResult::Status::Failed && files_->FirstPriorityFailure())
    ReportPriorityFailure(view_, result);
}

}  // namespace vorlind
