#pragma once

#include <memory>
#include <vector>

#include "backends/ffmpeg/encoder_sink.h"

struct SwrContext;

namespace vorlind {

// Fits 16-bit PCM to what an encoder program takes on its way there: surround folded down to
// stereo (centre and surround channels mixed into left and right, as players do) for an encoder
// that takes two channels at most, and a rate it refuses changed to one it takes. Lives with its
// stream, on the main thread.
class PcmConvertSink : public EncoderSink {
 public:
  struct Format {
    int Rate = 0;
    int Channels = 0;
    quint32 ChannelMask = 0;  // 0: the usual layout for the channel count
  };

  // out.Channels is in.Channels (the layout kept) or 2. Null when the conversion cannot be set up.
  static std::unique_ptr<PcmConvertSink> Create(std::unique_ptr<EncoderSink> inner,
                                                const Format& in, const Format& out);
  ~PcmConvertSink() override;

  void Write(const char* data, qint64 size) override;
  // Passes on what the resampler still holds (its filter's delay), so that no tail is lost.
  EncoderResult Finish(bool cancelled) override;

 private:
  PcmConvertSink() = default;
  // Converts frames of input (null: flush) and hands the result on; returns the frames handed on.
  int Convert(const char* data, int frames);

  std::unique_ptr<EncoderSink> inner_;
  SwrContext* swr_ = nullptr;
  int inFrameBytes_ = 0;
  int outFrameBytes_ = 0;
  std::vector<char> out_;
};

}  // namespace vorlind
