#pragma once

#include <QByteArray>
#include <QProcess>
#include <memory>

#include "backends/ffmpeg/encoder_sink.h"

namespace vorlind {

// An encoder program fed on its standard input: a WAV header of unknown length, then every
// block, each written before the next is read (so memory stays flat however long the source).
// Its standard output is discarded; the tail of its standard error is kept for the message
// when it fails. Lives on the main thread with its stream.
class EncoderFeed : public EncoderSink {
 public:
  // Starts command.Program with command.Arguments (never through a shell) and writes header.
  // Returns null with result filled (StartFailed) when the program could not be started.
  static std::unique_ptr<EncoderFeed> Start(const EncoderCommand& command, const QByteArray& header,
                                            EncoderResult* result);
  ~EncoderFeed() override;

  void Write(const char* data, qint64 size) override;
  // Not cancelled: closes the input, waits for the program and checks its exit status.
  // Cancelled: ends the program at once (terminate, then kill) and reports success.
  EncoderResult Finish(bool cancelled) override;

  qint64 ProcessId() const { return process_.processId(); }

 private:
  EncoderFeed() = default;
  void KeepErrorTail();
  void EndProcess();

  QProcess process_;
  QByteArray errorTail_;
  bool broken_ = false;  // the program stopped taking input
  bool finished_ = false;
};

}  // namespace vorlind
