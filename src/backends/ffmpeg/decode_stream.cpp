/*
 * Decodes the best audio stream of a file with FFmpeg into interleaved signed 16-bit or 32-bit
 * samples at the stream's own rate and channel layout. Open probes and initializes the stream, and
 * probes afresh when a given format fails or the first frame will not decode. IsActive decodes
 * ahead into the pending_ buffer, and Read drains pending_ first, then converts later frames
 * straight into the caller's buffer when they fit. The resampler is rebuilt whenever a frame's
 * format, rate or layout changes, and SetWideOutput can switch the sample width in the middle of
 * the stream.
 */
#include "backends/ffmpeg/decode_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

#include "backends/ffmpeg/ffmpeg_tag_reader.h"

namespace vorlind {

// Each deleter frees its object with its matching FFmpeg free call, so every unique_ptr member
// releases its object on any early return.
void DecodeStream::Deleter::operator()(AVFormatContext* p) const { avformat_close_input(&p); }
void DecodeStream::Deleter::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void DecodeStream::Deleter::operator()(AVPacket* p) const { av_packet_free(&p); }
void DecodeStream::Deleter::operator()(AVFrame* p) const { av_frame_free(&p); }
void DecodeStream::Deleter::operator()(SwrContext* p) const { swr_free(&p); }

std::unique_ptr<DecodeStream> DecodeStream::Open(const QString& path, const AVInputFormat* format) {
  std::unique_ptr<DecodeStream> stream(new DecodeStream);
  if (!stream->Init(path, format)) {
    // A file that changed since its format was found is probed afresh.
    if (!format) return nullptr;
    // This second call passes no format, so the recursion stops there.
    return Open(path, nullptr);
  }
  // A file whose first frame does not decode is not an audio file we can convert.
  if (!stream->IsActive()) return format ? Open(path, nullptr) : nullptr;
  stream->DetectSourceBits();
  return stream;
}

DecodeStream::~DecodeStream() = default;

const AVInputFormat* DecodeStream::Format() const { return format_->iformat; }

bool DecodeStream::Init(const QString& path, const AVInputFormat* known) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.toUtf8().constData(), known, nullptr) < 0) return false;
  // Ownership passes to format_ only after a successful open, so a later failure still closes the
  // input.
  format_.reset(format);
  if (avformat_find_stream_info(format, nullptr) < 0) return false;

  const AVCodec* decoder = nullptr;
  streamIndex_ = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (streamIndex_ < 0 || !decoder) return false;
  // Cover art and other streams are never read.
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (static_cast<int>(i) != streamIndex_) format->streams[i]->discard = AVDISCARD_ALL;
  AVStream* stream = format->streams[streamIndex_];

  codec_.reset(avcodec_alloc_context3(decoder));
  if (!codec_ || avcodec_parameters_to_context(codec_.get(), stream->codecpar) < 0) return false;
  codec_->pkt_timebase = stream->time_base;
  if (avcodec_open2(codec_.get(), decoder, nullptr) < 0) return false;

  rate_ = codec_->sample_rate;
  channels_ = codec_->ch_layout.nb_channels;
  if (rate_ <= 0 || channels_ <= 0) return false;
  frameBytes_ = channels_ * sampleBytes_;
  if (codec_->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) outMask_ = codec_->ch_layout.u.mask;
  // A 32-bit mask is kept only for more than two channels; mono and stereo leave channelMask_ as
  // it was.
  if (channels_ > 2 && outMask_ <= 0xFFFFFFFFu) channelMask_ = static_cast<quint32>(outMask_);

  qint64 frames = 0;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate_});
  else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
    frames = av_rescale(format->duration, rate_, AV_TIME_BASE);
  // The MP3 demuxer counts the encoder delay that the decoder skips in its duration and shows
  // the skip as the start time.
  if (std::strcmp(format->iformat->name, "mp3") == 0 && stream->start_time != AV_NOPTS_VALUE &&
      stream->start_time > 0)
    frames -= av_rescale_q(stream->start_time, stream->time_base, AVRational{1, rate_});
  // length_ counts bytes of 16-bit samples: 300 s of 44.1 kHz stereo is 13,230,000 frames, so
  // 52,920,000 bytes. The clamp keeps a skip longer than the duration from giving a negative
  // length.
  length_ = std::max<qint64>(frames, 0) * channels_ * 2;

  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  return packet_ && frame_;
}

// EAGAIN means the decoder needs input. Any other result, or EAGAIN after the input ended, ends
// decoding. At end of input a null packet is sent once, and the loop keeps receiving until the
// decoder is empty.
bool DecodeStream::DecodeFrame() {
  for (;;) {
    const int received = avcodec_receive_frame(codec_.get(), frame_.get());
    if (received == 0) return true;
    if (received != AVERROR(EAGAIN) || inputEnded_) {
      decoderEnded_ = true;
      return false;
    }
    if (av_read_frame(format_.get(), packet_.get()) < 0) {
      inputEnded_ = true;
      avcodec_send_packet(codec_.get(), nullptr);  // drain what the decoder still holds
      continue;
    }
    // A damaged packet is skipped, as players do, rather than ending the stream.
    if (packet_->stream_index == streamIndex_) avcodec_send_packet(codec_.get(), packet_.get());
    av_packet_unref(packet_.get());
  }
}

// The output side is fixed by rate_, the stream's layout and sampleBytes_. The context is reused
// while the input side (format, rate, channel count and mask) is the same as the frame before.
bool DecodeStream::ConfigureResampler() {
  const AVFrame* frame = frame_.get();
  const int inChannels =
      frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : channels_;
  const quint64 inMask =
      frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
  const int inRate = frame->sample_rate > 0 ? frame->sample_rate : rate_;
  if (resampler_ && resamplerFormat_ == frame->format && resamplerRate_ == inRate &&
      resamplerChannels_ == inChannels && resamplerMask_ == inMask)
    return true;

  AVChannelLayout inLayout{};
  AVChannelLayout outLayout{};
  if (inMask)
    av_channel_layout_from_mask(&inLayout, inMask);
  else
    av_channel_layout_default(&inLayout, inChannels);
  if (outMask_)
    av_channel_layout_from_mask(&outLayout, outMask_);
  else
    av_channel_layout_default(&outLayout, channels_);
  SwrContext* resampler = nullptr;
  const int made = swr_alloc_set_opts2(
      &resampler, &outLayout, sampleBytes_ == 4 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16, rate_,
      &inLayout, static_cast<AVSampleFormat>(frame->format), inRate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  // The context is handed to resampler_ before swr_init is checked, so one that fails is still
  // freed.
  resampler_.reset(resampler);
  if (made < 0 || swr_init(resampler) < 0) {
    resampler_.reset();
    return false;
  }
  resamplerFormat_ = frame->format;
  resamplerRate_ = inRate;
  resamplerChannels_ = inChannels;
  resamplerMask_ = inMask;
  return true;
}

void DecodeStream::DetectSourceBits() {
  // Only integer samples wider than 16 bits have more to keep; float and lossy sources do not.
  if (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame_->format)) != AV_SAMPLE_FMT_S32)
    return;
  const AVCodecParameters* parameters = format_->streams[streamIndex_]->codecpar;
  int bits = codec_->bits_per_raw_sample;
  if (bits <= 0) bits = parameters->bits_per_raw_sample;
  if (bits <= 0) bits = parameters->bits_per_coded_sample;  // what PCM containers state
  if (bits <= 0) bits = 32;
  // A stated width is rounded up to 16, 24 or 32: 20 bits gives 24.
  sourceBits_ = bits <= 16 ? 16 : (bits <= 24 ? 24 : 32);
}

void DecodeStream::SetWideOutput(bool wide) {
  const int bytes = wide ? 4 : 2;
  if (bytes == sampleBytes_) return;
  // The count of pending frames is taken with the old frame size, before sampleBytes_ changes.
  const std::size_t left =
      pendingOffset_ < pending_.size() ? (pending_.size() - pendingOffset_) / FrameSize() : 0;
  const std::vector<quint8> rest(pending_.begin() + static_cast<std::ptrdiff_t>(pendingOffset_),
                                 pending_.end());
  sampleBytes_ = bytes;
  frameBytes_ = channels_ * bytes;
  resampler_.reset();  // set up again for the new sample format
  pending_.clear();
  pendingOffset_ = 0;
  if (left == 0) return;

  // What is pending is the tail of the frame decoded last: converted again from there it keeps
  // the source's low bits, which widening the 16-bit samples could not bring back.
  const int samples = frame_->nb_samples;
  const int frameRate = frame_->sample_rate > 0 ? frame_->sample_rate : rate_;
  // Converting the frame again works only when there is no rate change, so output samples match
  // input samples one to one, and when the frame holds all the pending samples.
  if (frameRate == rate_ && samples > 0 && static_cast<std::size_t>(samples) >= left &&
      ConfigureResampler()) {
    pending_.resize(static_cast<std::size_t>(samples) * FrameSize());
    if (Convert(pending_.data(), samples) == samples) {
      // This skips the head that was already delivered: with 1,152 samples and 400 left, the
      // offset is 752 frames.
      pendingOffset_ = (static_cast<std::size_t>(samples) - left) * FrameSize();
      return;
    }
    resampler_.reset();
  }
  // Otherwise the pending samples themselves change width.
  const std::size_t count = left * static_cast<std::size_t>(channels_);
  pending_.resize(count * static_cast<std::size_t>(bytes));
  for (std::size_t i = 0; i < count; ++i) {
    if (wide) {
      qint16 sample;
      std::memcpy(&sample, rest.data() + i * 2, 2);
      const qint32 widened = qint32(sample) * 65536;
      std::memcpy(pending_.data() + i * 4, &widened, 4);
    } else {
      qint32 sample;
      std::memcpy(&sample, rest.data() + i * 4, 4);
      // Widening moves the 16 bits to the top, and narrowing keeps only the top 16: 0x12345678
      // becomes 0x1234.
      const auto narrowed = static_cast<qint16>(sample >> 16);
      std::memcpy(pending_.data() + i * 2, &narrowed, 2);
    }
  }
}

// Converts the whole current frame into out, up to capacity frames; an error counts as zero
// frames.
int DecodeStream::Convert(quint8* out, int capacity) {
  const int got =
      swr_convert(resampler_.get(), &out, capacity,
                  const_cast<const quint8**>(frame_->extended_data), frame_->nb_samples);
  return std::max(got, 0);
}

// Frames that give no output are passed over; it returns true only once pending_ holds at least
// one frame.
bool DecodeStream::FillPending() {
  while (DecodeFrame()) {
    if (!ConfigureResampler()) break;
    const int needed = swr_get_out_samples(resampler_.get(), frame_->nb_samples);
    if (needed <= 0) continue;
    pending_.resize(static_cast<std::size_t>(needed) * FrameSize());
    const int got = Convert(pending_.data(), needed);
    pending_.resize(static_cast<std::size_t>(got) * FrameSize());
    pendingOffset_ = 0;
    if (got > 0) return true;
  }
  decoderEnded_ = true;
  return false;
}

// Decodes ahead, so a true answer means the next Read has data ready.
bool DecodeStream::IsActive() {
  if (stopped_) return false;
  if (pendingOffset_ < pending_.size()) return true;
  if (decoderEnded_) return false;
  return FillPending();
}

qint64 DecodeStream::Read(char* buffer, qint64 size) {
  // Only whole frames are delivered, so a buffer smaller than one frame gets nothing.
  if (stopped_ || !buffer || size < frameBytes_) return 0;
  auto* out = reinterpret_cast<quint8*>(buffer);
  // room counts frames and is capped at 2^24 so that it fits in an int.
  int room = static_cast<int>(std::min<qint64>(size / frameBytes_, 1 << 24));
  qint64 written = 0;
  while (room > 0) {
    if (pendingOffset_ < pending_.size()) {
      const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(room) * FrameSize(),
                                                      pending_.size() - pendingOffset_);
      std::memcpy(out, pending_.data() + pendingOffset_, bytes);
      pendingOffset_ += bytes;
      out += bytes;
      written += static_cast<qint64>(bytes);
      room -= static_cast<int>(bytes) / frameBytes_;
      continue;
    }
    if (decoderEnded_ || !DecodeFrame()) {
      decoderEnded_ = true;
      break;
    }
    if (!ConfigureResampler()) {
      decoderEnded_ = true;
      break;
    }
    const int needed = swr_get_out_samples(resampler_.get(), frame_->nb_samples);
    // When the frame does not fit, it goes to pending_, and the next pass of the loop copies as
    // much as fits.
    if (needed <= room) {
      // The whole frame fits: convert straight into the caller's buffer.
      const int got = Convert(out, room);
      out += static_cast<std::size_t>(got) * FrameSize();
      written += static_cast<qint64>(got) * frameBytes_;
      room -= got;
    } else {
      pending_.resize(static_cast<std::size_t>(needed) * FrameSize());
      const int got = Convert(pending_.data(), needed);
      pending_.resize(static_cast<std::size_t>(got) * FrameSize());
      pendingOffset_ = 0;
    }
  }
  // Position counts 16-bit samples whatever width was delivered.
  position_ += written / sampleBytes_ * 2;
  return written;
}

TCommonTagsData DecodeStream::Tags() const {
  return format_ ? FfmpegTagsOf(*format_) : TCommonTagsData{};
}

}  // namespace vorlind
