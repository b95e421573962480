/*
 * Folds interleaved 16-bit PCM of any channel count down to 16-bit stereo at the same rate through
 * libswresample, then hands each converted block to the inner sink. Create builds the resampler
 * before any Write, and Finish only forwards to the inner sink.
 */
#include "backends/ffmpeg/downmix_sink.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace vorlind {

std::unique_ptr<DownmixSink> DownmixSink::Create(std::unique_ptr<EncoderSink> inner, int sampleRate,
                                                 int channels, quint32 channelMask) {
  AVChannelLayout in{};
  // The mask is used only when its set bits match the channel count; otherwise FFmpeg's default
  // layout for that count is assumed.
  if (channelMask != 0 && av_popcount64(channelMask) == channels) {
    av_channel_layout_from_mask(&in, channelMask);
  } else {
    av_channel_layout_default(&in, channels);
  }
  AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
  std::unique_ptr<DownmixSink> sink(new DownmixSink);
  if (swr_alloc_set_opts2(&sink->swr_, &out, AV_SAMPLE_FMT_S16, sampleRate, &in, AV_SAMPLE_FMT_S16,
                          sampleRate, 0, nullptr) < 0 ||
      swr_init(sink->swr_) < 0) {
    av_channel_layout_uninit(&in);
    return nullptr;
  }
  av_channel_layout_uninit(&in);
  sink->inner_ = std::move(inner);
  sink->channels_ = channels;
  return sink;
}

DownmixSink::~DownmixSink() { swr_free(&swr_); }

void DownmixSink::Write(const char* data, qint64 size) {
  // Whole sample frames only: 6 channels and 12,000 bytes give 1,000 frames, which leave as 4,000
  // bytes of stereo (4 bytes each).
  const int frames = int(size / (2 * channels_));
  if (frames <= 0) return;
  out_.resize(size_t(frames) * 4);
  auto* output = reinterpret_cast<uint8_t*>(out_.data());
  const auto* input = reinterpret_cast<const uint8_t*>(data);
  // Same rate in and out: every frame comes out at once.
  const int converted = swr_convert(swr_, &output, frames, &input, frames);
  if (converted > 0) inner_->Write(out_.data(), qint64(converted) * 4);
}

EncoderResult DownmixSink::Finish(bool cancelled) { return inner_->Finish(cancelled); }

}  // namespace vorlind
