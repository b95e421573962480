#pragma once

#include <memory>
#include <vector>

#include "backends/ffmpeg/encoder_sink.h"

namespace vorlind {

// Cuts wide blocks (little-endian 32-bit samples, the source's 24 bits at the top) to packed
// 24-bit samples on their way to a sink that takes 24-bit PCM: a lossless encoder fed the
// source's own depth. Lives with its stream, on the main thread.
class Pack24Sink : public EncoderSink {
 public:
  explicit Pack24Sink(std::unique_ptr<EncoderSink> inner) : inner_(std::move(inner)) {}

  void Write(const char* data, qint64 size) override;
  EncoderResult Finish(bool cancelled) override { return inner_->Finish(cancelled); }

  // The top three bytes of each 32-bit sample of data into out (resized to fit).
  static void Pack(const char* data, qint64 size, std::vector<char>& out);

 private:
  std::unique_ptr<EncoderSink> inner_;
  std::vector<char> packed_;
};

}  // namespace vorlind
