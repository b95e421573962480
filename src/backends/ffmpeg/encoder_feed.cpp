#include "backends/ffmpeg/encoder_feed.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>

namespace vorlind {

namespace {

// A pipe larger than the default 64 KiB lets the decoder run ahead of the encoder for a while
// instead of waking up for every block; still bounded, so memory stays flat.
constexpr int kPipeBytes = 1 << 20;
constexpr qsizetype kErrorTailBytes = 4096;
// Short enough that a cancel ends a program that ignores SIGTERM within two seconds.
constexpr int kTerminateWaitMs = 1000;
constexpr int kTickMs = 100;

}  // namespace

std::unique_ptr<EncoderFeed> EncoderFeed::Start(const EncoderCommand& command,
                                                const QByteArray& header, EncoderResult* result,
                                                EncoderWaitHook hook, int stallMs) {
  std::unique_ptr<EncoderFeed> feed(new EncoderFeed);
  feed->outputPath_ = command.OutputPath;
  feed->hook_ = std::move(hook);
  feed->stallMs_ = stallMs;
  QProcess& process = feed->process_;
  process.setProgram(command.Program);
  process.setArguments(command.Arguments);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setChildProcessModifier([] {
    // Refused (a per-user pipe limit) is harmless: the default size still works.
    fcntl(STDIN_FILENO, F_SETPIPE_SZ, kPipeBytes);
  });
  process.start();
  if (command.Program.isEmpty() || !process.waitForStarted(-1)) {
    result->Ok = false;
    result->StartFailed = true;
    result->ErrorText = command.Program.isEmpty() ? QStringLiteral("No encoder program given")
                                                  : process.errorString();
    return nullptr;
  }
  result->ProcessId = process.processId();
  feed->sinceProgress_.start();
  feed->Write(header.constData(), header.size());
  return feed;
}

EncoderFeed::~EncoderFeed() {
  if (!finished_) EndProcess();
}

bool EncoderFeed::KeepWaiting() {
  if (hook_ && hook_()) {
    cancelled_ = true;
    return false;
  }
  // Signs of life: input taken, output grown, or words on standard error.
  const qint64 pending = process_.bytesToWrite();
  const qint64 outputSize = outputPath_.isEmpty() ? -1 : QFileInfo(outputPath_).size();
  const qsizetype tailBefore = errorTail_.size();
  KeepErrorTail();
  if (pending != lastPending_ || outputSize != lastOutputSize_ || errorTail_.size() != tailBefore) {
    lastPending_ = pending;
    lastOutputSize_ = outputSize;
    sinceProgress_.restart();
    return true;
  }
  if (sinceProgress_.elapsed() >= stallMs_) {
    stalled_ = true;
    return false;
  }
  return true;
}

void EncoderFeed::Write(const char* data, qint64 size) {
  if (broken_ || size <= 0) return;
  process_.write(data, size);
  while (process_.bytesToWrite() > 0) {
    if (process_.waitForBytesWritten(kTickMs)) continue;
    if (process_.state() == QProcess::NotRunning || !KeepWaiting()) {
      broken_ = true;
      break;
    }
  }
  if (broken_ && (stalled_ || cancelled_)) EndProcess();
  KeepErrorTail();
}

void EncoderFeed::KeepErrorTail() {
  const QByteArray more = process_.readAllStandardError();
  if (more.isEmpty()) return;
  errorTail_ += more;
  if (errorTail_.size() > kErrorTailBytes)
    errorTail_.remove(0, errorTail_.size() - kErrorTailBytes);
}

void EncoderFeed::EndProcess() {
  if (process_.state() != QProcess::NotRunning) {
    // Terminate first: an encoder that sees the end of its input would finish the file.
    process_.terminate();
    process_.closeWriteChannel();
    if (!process_.waitForFinished(kTerminateWaitMs)) {
      process_.kill();
      process_.waitForFinished(-1);
    }
  }
  finished_ = true;
}

EncoderResult EncoderFeed::Finish(bool cancelled) {
  EncoderResult result;
  if (!finished_ && (cancelled || cancelled_)) {
    EndProcess();
    return result;
  }
  if (!finished_) {
    process_.closeWriteChannel();
    sinceProgress_.restart();
    while (process_.state() != QProcess::NotRunning) {
      if (process_.waitForFinished(kTickMs)) break;
      if (!KeepWaiting()) {
        EndProcess();
        if (cancelled_) return result;
        break;
      }
    }
    KeepErrorTail();
    finished_ = true;
  }
  if (cancelled_) return result;
  if (stalled_) {
    result.Ok = false;
    result.ErrorText = QStringLiteral(
                           "The encoder took no input and wrote nothing for %1 seconds, so it was "
                           "stopped.")
                           .arg(stallMs_ / 1000);
    return result;
  }
  if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
    result.Ok = false;
    result.ErrorText = QString::fromLocal8Bit(errorTail_).trimmed();
    if (result.ErrorText.isEmpty())
      result.ErrorText = process_.exitStatus() == QProcess::NormalExit
                             ? QStringLiteral("exit code %1").arg(process_.exitCode())
                             : process_.errorString();
  }
  return result;
}

}  // namespace vorlind
