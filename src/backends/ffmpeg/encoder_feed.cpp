#include "backends/ffmpeg/encoder_feed.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace vorlind {

namespace {

// A pipe larger than the default 64 KiB lets the decoder run ahead of the encoder for a while
// instead of waking up for every block; still bounded, so memory stays flat.
constexpr int kPipeBytes = 1 << 20;
constexpr qint64 kDefaultPipeBytes = 1 << 16;
constexpr qsizetype kErrorTailBytes = 4096;
// Short enough that a cancel ends a program that ignores SIGTERM within two seconds.
constexpr int kTerminateWaitMs = 1000;
constexpr int kTickMs = 100;

// Writing to a program that has ended must fail with EPIPE, not end this process.
void IgnoreBrokenPipes() {
  static const bool ignored = [] {
    struct sigaction action {};
    sigaction(SIGPIPE, nullptr, &action);
    if (action.sa_handler == SIG_DFL) {
      action.sa_handler = SIG_IGN;
      sigaction(SIGPIPE, &action, nullptr);
    }
    return true;
  }();
  (void)ignored;
}

}  // namespace

std::unique_ptr<EncoderFeed> EncoderFeed::Start(const EncoderCommand& command,
                                                const QByteArray& header, EncoderResult* result,
                                                EncoderWaitHook hook, int stallMs) {
  std::unique_ptr<EncoderFeed> feed(new EncoderFeed);
  feed->outputPath_ = command.OutputPath;
  feed->hook_ = std::move(hook);
  feed->stallMs_ = stallMs;
  const auto fail = [result](const QString& text) {
    result->Ok = false;
    result->StartFailed = true;
    result->ErrorText = text;
    return nullptr;
  };
  if (command.Program.isEmpty()) return fail(QStringLiteral("No encoder program given"));

  IgnoreBrokenPipes();
  // Close-on-exec at birth: no other encoder started meanwhile holds either end open.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
  const int readEnd = ends[0];
  feed->input_ = ends[1];
  // Refused (a per-user pipe limit) is harmless: the default size still works.
  fcntl(feed->input_, F_SETPIPE_SZ, kPipeBytes);
  const int capacity = fcntl(feed->input_, F_GETPIPE_SZ);
  feed->pipeBytes_ = capacity > 0 ? capacity : kDefaultPipeBytes;
  fcntl(feed->input_, F_SETFL, fcntl(feed->input_, F_GETFL) | O_NONBLOCK);

  QProcess& process = feed->process_;
  process.setProgram(command.Program);
  process.setArguments(command.Arguments);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setProcessChannelMode(QProcess::SeparateChannels);
  // The program reads our pipe, which the child puts in place of the input it inherits.
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.setChildProcessModifier([readEnd] { dup2(readEnd, STDIN_FILENO); });
  process.start();
  const bool started = process.waitForStarted(-1);
  close(readEnd);
  if (!started) return fail(process.errorString());
  result->ProcessId = process.processId();
  feed->sinceProgress_.start();
  feed->sinceTick_.start();
  feed->Write(header.constData(), header.size());
  return feed;
}

EncoderFeed::~EncoderFeed() {
  if (!finished_) EndProcess();
  CloseInput();
}

void EncoderFeed::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

qint64 EncoderFeed::Queued() const {
  int queued = 0;
  return input_ >= 0 && ioctl(input_, FIONREAD, &queued) == 0 ? queued : 0;
}

bool EncoderFeed::KeepWaiting() {
  if (hook_ && hook_()) {
    cancelled_ = true;
    return false;
  }
  // Signs of life: input taken, output grown, or words on standard error.
  const qint64 pending = Queued();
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

bool EncoderFeed::WaitForRoom() {
  // A nap takes about a tenth of what the large pipe holds from a fast encoder; a pipe the
  // system kept small is looked at more often.
  const auto nap = std::chrono::milliseconds(pipeBytes_ >= kPipeBytes / 4 ? 5 : 1);
  for (;;) {
    if (sinceTick_.elapsed() >= kTickMs) {
      sinceTick_.restart();
      if (!KeepWaiting()) return false;
    }
    // Reads its standard error meanwhile, so that a talkative program never blocks on it.
    process_.waitForFinished(0);
    if (process_.state() == QProcess::NotRunning) return false;
    if (Queued() <= pipeBytes_ / 2) return true;
    std::this_thread::sleep_for(nap);
  }
}

void EncoderFeed::Write(const char* data, qint64 size) {
  while (!broken_ && size > 0) {
    const ssize_t written = write(input_, data, static_cast<size_t>(size));
    if (written > 0) {
      data += written;
      size -= written;
    } else if (written < 0 && errno == EAGAIN) {
      if (!WaitForRoom()) broken_ = true;
    } else if (written < 0 && errno != EINTR) {
      broken_ = true;  // the program stopped taking input
    }
  }
  if (broken_ && (stalled_ || cancelled_)) EndProcess();
  if (sinceTick_.elapsed() >= kTickMs) {
    sinceTick_.restart();
    process_.waitForFinished(0);
    KeepErrorTail();
  }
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
    CloseInput();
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
    CloseInput();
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
