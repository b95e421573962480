#pragma once

#include <QtGlobal>

#include "core/ports.h"

namespace vorlind {

// Where the decoded blocks of a stream go once an encoder is attached to it: an encoder
// program's standard input or a WAV file. Lives with its stream, on the main thread.
class EncoderSink {
 public:
  virtual ~EncoderSink() = default;
  // Hands on one block of interleaved 16-bit PCM; returns once it has been taken.
  virtual void Write(const char* data, qint64 size) = 0;
  // Ends the output. cancelled: the stream was stopped midway and the output is unwanted, so
  // an encoder program is ended at once rather than left to finish.
  virtual EncoderResult Finish(bool cancelled) = 0;
};

}  // namespace vorlind
