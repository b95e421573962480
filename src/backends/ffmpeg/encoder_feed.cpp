#include "backends/ffmpeg/encoder_feed.h"

#include <fcntl.h>
#include <unistd.h>

namespace vorlind {

namespace {

// A pipe larger than the default 64 KiB lets the decoder run ahead of the encoder for a while
// instead of waking up for every block; still bounded, so memory stays flat.
constexpr int kPipeBytes = 1 << 20;
constexpr qsizetype kErrorTailBytes = 4096;
constexpr int kTerminateWaitMs = 3000;

}  // namespace

std::unique_ptr<EncoderFeed> EncoderFeed::Start(const EncoderCommand& command,
                                                const QByteArray& header, EncoderResult* result) {
  std::unique_ptr<EncoderFeed> feed(new EncoderFeed);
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
  feed->Write(header.constData(), header.size());
  return feed;
}

EncoderFeed::~EncoderFeed() {
  if (!finished_) EndProcess();
}

void EncoderFeed::Write(const char* data, qint64 size) {
  if (broken_ || size <= 0) return;
  process_.write(data, size);
  while (process_.bytesToWrite() > 0) {
    if (!process_.waitForBytesWritten(-1)) {
      broken_ = true;
      break;
    }
  }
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
  if (finished_) return result;
  if (cancelled) {
    EndProcess();
    return result;
  }
  process_.closeWriteChannel();
  while (process_.state() != QProcess::NotRunning) {
    process_.waitForFinished(-1);
    KeepErrorTail();
  }
  KeepErrorTail();
  finished_ = true;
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
