#pragma once

#include <memory>
#include <vector>

#include "backends/ffmpeg/encoder_sink.h"

struct SwrContext;

namespace vorlind {

// Folds surround audio down to stereo on its way to an encoder that takes two channels at most
// (LAME): centre and surround channels are mixed into left and right, as players do.
class DownmixSink : public EncoderSink {
 public:
  // Null when the mix cannot be set up; channelMask 0 means the usual layout for the count.
  static std::unique_ptr<DownmixSink> Create(std::unique_ptr<EncoderSink> inner, int sampleRate,
                                             int channels, quint32 channelMask);
  ~DownmixSink() override;

  void Write(const char* data, qint64 size) override;
  EncoderResult Finish(bool cancelled) override;

 private:
  DownmixSink() = default;

  std::unique_ptr<EncoderSink> inner_;
  SwrContext* swr_ = nullptr;
  int channels_ = 0;
  std::vector<char> out_;
};

}  // namespace vorlind
