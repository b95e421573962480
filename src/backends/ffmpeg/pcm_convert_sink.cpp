/*
 * Wraps a libswresample context that converts interleaved 16-bit PCM from one rate and channel
 * layout to another, passing each converted block to the inner sink. Create checks the formats,
 * builds and initialises the context, and records the bytes per frame on each side. Write turns a
 * byte count into whole frames. Finish drains the resampler's buffered output before finishing the
 * inner sink.
 */
#include "backends/ffmpeg/pcm_convert_sink.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace vorlind {

namespace {

AVChannelLayout LayoutOf(const PcmConvertSink::Format& format) {
  AVChannelLayout layout{};
  // The mask is used only when its set bits match the channel count. A six-bit mask with 6
  // channels is kept, but the same mask with 2 channels falls back to the default layout.
  if (format.ChannelMask != 0 && av_popcount64(format.ChannelMask) == format.Channels)
    av_channel_layout_from_mask(&layout, format.ChannelMask);
  else
    av_channel_layout_default(&layout, format.Channels);
  return layout;
}

}  // namespace

std::unique_ptr<PcmConvertSink> PcmConvertSink::Create(std::unique_ptr<EncoderSink> inner,
                                                       const Format& in, const Format& out) {
  if (in.Rate <= 0 || out.Rate <= 0 || in.Channels <= 0 || out.Channels <= 0) return nullptr;
  AVChannelLayout inLayout = LayoutOf(in);
  AVChannelLayout outLayout = LayoutOf(out);
  std::unique_ptr<PcmConvertSink> sink(new PcmConvertSink);
  const int made = swr_alloc_set_opts2(&sink->swr_, &outLayout, AV_SAMPLE_FMT_S16, out.Rate,
                                       &inLayout, AV_SAMPLE_FMT_S16, in.Rate, 0, nullptr);
  // Both layouts are released whether or not the allocation worked.
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  // Returning here destroys the half-made sink, whose destructor frees whatever swr_ holds.
  if (made < 0 || swr_init(sink->swr_) < 0) return nullptr;
  sink->inner_ = std::move(inner);
  sink->inFrameBytes_ = in.Channels * 2;
  sink->outFrameBytes_ = out.Channels * 2;
  return sink;
}

PcmConvertSink::~PcmConvertSink() { swr_free(&swr_); }

int PcmConvertSink::Convert(const char* data, int frames) {
  // This is an upper bound on the output frames for this input plus what the resampler has
  // buffered, so out_ is sized to it.
  const int room = swr_get_out_samples(swr_, frames);
  if (room <= 0) return 0;
  out_.resize(static_cast<std::size_t>(room) * static_cast<std::size_t>(outFrameBytes_));
  auto* output = reinterpret_cast<uint8_t*>(out_.data());
  const auto* input = reinterpret_cast<const uint8_t*>(data);
  // A null data passes a null input array, which makes swr_convert flush its buffered samples.
  const int converted = swr_convert(swr_, &output, room, data ? &input : nullptr, frames);
  if (converted > 0) inner_->Write(out_.data(), qint64(converted) * outFrameBytes_);
  return converted;
}

void PcmConvertSink::Write(const char* data, qint64 size) {
  // Bytes past the last whole frame are dropped: with 2 channels (4 bytes a frame), 10 bytes give
  // 2 frames.
  const int frames = int(size / inFrameBytes_);
  if (frames > 0) Convert(data, frames);
}

EncoderResult PcmConvertSink::Finish(bool cancelled) {
  if (!cancelled) {
    // Flushing repeats until a call hands on nothing; a cancelled stream skips it.
    while (Convert(nullptr, 0) > 0) {
    }
  }
  return inner_->Finish(cancelled);
}

}  // namespace vorlind
