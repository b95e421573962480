#include "core/engine/converter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "core/engine/formats.h"
#include "core/engine/priority.h"

namespace vorlind {
namespace {

const QString kNoStream = QStringLiteral("Can't create stream from ");
const QString kNoSpace = QStringLiteral("Not enough free space on target drive!");
const QString kNoEncoder = QStringLiteral("Can't start encoder ");
const QString kEncoderFailed = QStringLiteral("Encoder failed on ");
const QString kErrorTitle = QStringLiteral("Error!");
const QString kAppTitle = QString::fromLatin1(kApplicationTitle);

// Whole percent, truncated toward zero, clamped to what a gauge shows.
qint64 Percent(double part, double whole) {
  if (whole <= 0) return 0;
  const double value = std::trunc(part / whole * 100.0);
  return static_cast<qint64>(std::clamp(value, -1e15, 1e15));
}

int GaugeValue(qint64 percent) { return static_cast<int>(std::clamp<qint64>(percent, 0, 100)); }

qint64 FileSizeOr(const QString& path, qint64 fallback) {
  QFileInfo info(path);
  return info.exists() ? info.size() : fallback;
}

bool SameFile(const QString& a, const QString& b) {
  const QFileInfo left(a), right(b);
  if (!left.exists() || !right.exists()) return false;
  return left.canonicalFilePath() == right.canonicalFilePath();
}

// A hidden name in the output's folder that nobody uses: reserved by creating it, so that
// neither another run nor an existing file can be written over.
QString ReserveWorkPath(const QString& folder, const QString& suffix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = QStringLiteral(".vorlind-%1.part%2")
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                             .arg(suffix);
    QFile file(folder + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return file.fileName();
  }
  return {};
}

}  // namespace

TConverter::TConverter(TJobState& job, Services services, RunView& view, QString programFolder,
                       QString ownExecutableName)
    : job_(job),
      services_(services),
      view_(view),
      programFolder_(std::move(programFolder)),
      ownExecutableName_(std::move(ownExecutableName)) {}

void TConverter::BeginRun() { priorityErrorShown_ = false; }

QString TConverter::FinalPathFor(const QString& sourcePath, const QString& destinationDir,
                                 const QString& nameSuffix, bool keepStructure) {
  const QFileInfo source(sourcePath);
  QString name = source.fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  name = (dot < 0 ? name : name.left(dot)) + nameSuffix;
  if (!keepStructure) return destinationDir + QLatin1Char('/') + name;
  // The root plays the drive's part: /home/ann/Rock/a.ogg keeps home/ann/Rock.
  QString folder = source.absolutePath();
  while (folder.startsWith(QLatin1Char('/'))) folder.remove(0, 1);
  return destinationDir + QLatin1Char('/') + folder + QLatin1Char('/') + name;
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

TConvertResult TConverter::ConvertFile(const QString& sourcePath, const TRunOptions& options) {
  AudioLibrary& audio = services_.Audio;

  job_.DecodeStream = audio.OpenStream(sourcePath);
  const StreamHandle stream = job_.DecodeStream;
  if (stream == 0) {
    view_.ShowMessage(kNoStream + sourcePath, kAppTitle, MessageIcon::None);
    return TConvertResult::NoStream;
  }

  job_.UpdateFreeSpace();
  if (job_.FreeSpace < kMinimumFreeSpace) {
    view_.ShowMessage(kNoSpace, kErrorTitle, MessageIcon::Error);
    job_.Cancelled = true;
    audio.Free(stream);
    return TConvertResult::Cancelled;
  }

  services_.Tags.ReadSourceTags(sourcePath);

  if (!IsValidFormat(options.FormatIndex)) {
    // Every file would fail alike: say so once and stop the run.
    view_.ShowMessage(QStringLiteral("No output format is selected."), kErrorTitle,
                      MessageIcon::Error);
    job_.Cancelled = true;
    audio.Free(stream);
    return TConvertResult::Failed;
  }
  const TOutputFormat& format = OutputFormat(options.FormatIndex);
  const QString suffix = QString::fromUtf8(format.NameSuffix);
  job_.EncoderExeName = EncoderExeNameFor(options.FormatIndex, ownExecutableName_);

  QString finalPath = FinalPathFor(sourcePath, job_.DestinationDir, suffix, options.KeepStructure);
  const QString folder = QFileInfo(finalPath).path();
  QDir().mkpath(folder);

  const bool exists = QFileInfo(finalPath).isFile();
  if (exists && options.OverwritePolicy == kSkipFile) {
    audio.Free(stream);
    return TConvertResult::Skipped;
  }
  // Never write over the source being decoded: such an output is numbered instead.
  const bool numbered =
      exists && (options.OverwritePolicy != kOverwriteExisting || SameFile(finalPath, sourcePath));
  if (numbered) {
    while (QFileInfo(finalPath).isFile()) finalPath = NumberedPath(finalPath, suffix);
  }
  const bool replace = exists && !numbered;

  const QString workPath = ReserveWorkPath(folder, suffix);
  if (workPath.isEmpty()) {
    view_.ShowMessage(QStringLiteral("Can't create file in ") + folder, kErrorTitle,
                      MessageIcon::Error);
    job_.Cancelled = true;
    audio.Free(stream);
    return TConvertResult::Failed;
  }

  const EncoderCommand command = BuildEncoderCommand(
      options.FormatIndex, options.PresetIndex, options.ExpandedView, workPath, programFolder_);
  const EncoderResult started = audio.StartEncoder(stream, command);
  if (!started.Ok) {
    // Every later file would fail the same way: end the run.
    QString text = kNoEncoder + (command.Program.isEmpty() ? command.OutputPath : command.Program);
    if (!started.ErrorText.isEmpty()) text += QStringLiteral("\n\n") + started.ErrorText;
    view_.ShowMessage(text, kErrorTitle, MessageIcon::Error);
    job_.Cancelled = true;
    audio.StopEncoder(stream);
    audio.Free(stream);
    QFile::remove(workPath);
    return TConvertResult::Failed;
  }

  ApplyEncoderPriority();
  view_.SetFilePercent(0);

  std::vector<char> buffer(kBlockSize);
  bool encoderStopped = false;
  EncoderResult stopped;
  while (audio.IsActive(stream)) {
    audio.Read(stream, buffer.data(), kBlockSize);
    view_.ProcessPendingEvents();
    if (job_.Cancelled) {
      audio.Stop(stream);
      stopped = audio.StopEncoder(stream);
      encoderStopped = true;
      QFile::remove(workPath);
      break;
    }
    const qint64 position = audio.Position(stream);
    job_.FilePercent = Percent(position, audio.Length(stream));
    view_.SetFilePercent(GaugeValue(job_.FilePercent));
    ShowOverallProgress(options, workPath, position);
  }

  const qint64 finalPosition = audio.Position(stream);
  if (!encoderStopped) stopped = audio.StopEncoder(stream);
  audio.Free(stream);

  const bool failed = !job_.Cancelled && !stopped.Ok;
  if (failed) {
    QString text = kEncoderFailed + sourcePath;
    if (!stopped.ErrorText.isEmpty()) text += QStringLiteral("\n\n") + stopped.ErrorText.trimmed();
    view_.ShowMessage(text, kErrorTitle, MessageIcon::Error);
    QFile::remove(workPath);
  } else {
    job_.OutputTotal += FileSizeOr(workPath, 0);
  }
  job_.DecodedTotal += finalPosition;

  if (job_.Cancelled) {
    QFile::remove(workPath);
    return TConvertResult::Cancelled;
  }
  if (failed) return TConvertResult::Failed;

  services_.Tags.WriteOutputTags(workPath);
  if (!MoveIntoPlace(workPath, finalPath, suffix, replace)) {
    view_.ShowMessage(QStringLiteral("Can't create file ") + finalPath, kErrorTitle,
                      MessageIcon::Error);
    QFile::remove(workPath);
    return TConvertResult::Failed;
  }

  // Only a finished, non-empty output that is not the source itself lets the source go.
  if (options.DeleteSource && QFileInfo(finalPath).size() > 0 && !SameFile(finalPath, sourcePath)) {
    services_.System.MoveToTrash(sourcePath);
  }
  return TConvertResult::Converted;
}

void TConverter::ShowOverallProgress(const TRunOptions& options, const QString& workPath,
                                     qint64 position) {
  if (options.Shuffle) {
    job_.OverallPercent = Percent(job_.OutputTotal + FileSizeOr(workPath, 0), job_.TargetTotal);
  } else {
    job_.OverallPercent = Percent(position + job_.DecodedTotal, job_.TargetTotal);
  }
  view_.SetOverallPercent(GaugeValue(job_.OverallPercent));
}

bool TConverter::MoveIntoPlace(const QString& workPath, QString& finalPath, const QString& suffix,
                               bool replace) {
  std::error_code error;
  if (replace) {
    // The one place where an existing output is given up, and only for a finished new one.
    std::filesystem::rename(workPath.toStdU16String(), finalPath.toStdU16String(), error);
    return !error;
  }
  // Someone may have taken the name meanwhile: never replace what the policy kept.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (!QFileInfo::exists(finalPath) && QFile::rename(workPath, finalPath)) return true;
    if (!QFileInfo::exists(workPath)) return false;
    finalPath = NumberedPath(finalPath, suffix);
  }
  return false;
}

void TConverter::ApplyEncoderPriority() {
  if (job_.EncoderExeName.isEmpty()) return;
  const PriorityResult result =
      ApplyProcessPriority(services_.Processes, view_, ExeFileNamePart(job_.EncoderExeName),
                           view_.PrioritySliderPosition() + 1);
  // A refusal is said once per run; the encoder goes on at the priority it has.
  ReportPriorityFailure(view_, result, &priorityErrorShown_);
}

}  // namespace vorlind
