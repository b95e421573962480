#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <memory>

#include "backends/ffmpeg/encoder_sink.h"

namespace vorlind {

// An encoder program fed on its standard input: a WAV header of unknown length, then every
// block, each written before the next is read (so memory stays flat however long the source).
// Its standard output is discarded; the tail of its standard error is kept for the message
// when it fails. Lives on the thread of its stream.
//
// The input is a pipe of its own, as large as the system allows (1 MiB). When the program is
// slower than the decoder, the feed waits until it has taken half the pipe and then fills it
// again, rather than waking it up for every page it reads.
//
// It never waits blindly: while the program is slow to take a block or to exit, the wait hook
// runs every tenth of a second (the front end delivers its events there; true means the run is
// cancelled, and the program is then ended at once). A program that takes no input, writes no
// output and says nothing for stallMs is ended and reported as failed.
class EncoderFeed : public EncoderSink {
 public:
  // Starts command.Program with command.Arguments (never through a shell) and writes header.
  // Returns null with result filled (StartFailed) when the program could not be started.
  static std::unique_ptr<EncoderFeed> Start(const EncoderCommand& command, const QByteArray& header,
                                            EncoderResult* result, EncoderWaitHook hook = {},
                                            int stallMs = kDefaultStallMs);
  ~EncoderFeed() override;

  void Write(const char* data, qint64 size) override;
  // Not cancelled: closes the input, waits for the program and checks its exit status.
  // Cancelled: ends the program at once (terminate, then kill) and reports success.
  EncoderResult Finish(bool cancelled) override;

  qint64 ProcessId() const { return process_.processId(); }

  static constexpr int kDefaultStallMs = 120000;

 private:
  EncoderFeed() = default;
  void KeepErrorTail();
  void EndProcess();
  void CloseInput();
  // One tick of a wait: false when the wait must end (cancelled, or the program stalled).
  bool KeepWaiting();
  // Waits until the pipe has room for more (half of it free); false when the wait must end.
  bool WaitForRoom();
  // Bytes written to the pipe and not yet read by the program.
  qint64 Queued() const;

  QProcess process_;
  int input_ = -1;        // the write end of the program's standard input
  qint64 pipeBytes_ = 0;  // the pipe's capacity
  QElapsedTimer sinceTick_;
  QByteArray errorTail_;
  QString outputPath_;
  EncoderWaitHook hook_;
  int stallMs_ = kDefaultStallMs;
  QElapsedTimer sinceProgress_;
  qint64 lastPending_ = -1;
  qint64 lastOutputSize_ = -1;
  bool broken_ = false;     // the program stopped taking input
  bool stalled_ = false;    // ended by us: no sign of life for stallMs
  bool cancelled_ = false;  // the hook said the run is cancelled
  bool finished_ = false;
};

}  // namespace vorlind
