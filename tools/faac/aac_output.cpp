/*
 * Encodes float planar audio to AAC with libavcodec and writes it either as an ADTS stream through
 * libavformat or, with settings.mp4, through Mp4Writer. After Open, the caller fills the buffer
 * from Frame and passes the sample count to Encode, which stamps the pts and writes every packet
 * the encoder has ready. Finish flushes the encoder and completes the file. The destructor frees
 * everything and deletes the output unless Finish succeeded, but only if Open found it to be a
 * regular file.
 */
#include "aac_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>
#include <unistd.h>

namespace faac {

namespace {

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

AacOutput::~AacOutput() {
  Close();
  // Close runs first so the file is closed before it is unlinked. done_ is set only by a
  // successful Finish.
  if (ownsFile_ && !done_) ::unlink(path_.c_str());
}

void AacOutput::Close() {
  // Every pointer freed here ends up null, so a second Close, such as the destructor's, finds
  // nothing left to free.
  mp4_.reset();
  if (format_) {
    if (format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
    format_ = nullptr;
  }
  avcodec_free_context(&codec_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

// frame_size is known only once the encoder is open. With no codec context this gives 0.
int AacOutput::FrameSize() const { return codec_ ? codec_->frame_size : 0; }

bool AacOutput::Open(const Settings& settings, std::string* error) {
  path_ = settings.path;
  indexFirst_ = settings.indexFirst;
  const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
  if (!encoder) {
    *error = "libavcodec has no AAC encoder";
    return false;
  }
  codec_ = avcodec_alloc_context3(encoder);
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (!codec_ || !packet_ || !frame_) {
    *error = "out of memory";
    return false;
  }
  // The layouts that AAC carries without a program config element.
  static const std::uint64_t kLayouts[] = {0,
                                           AV_CH_LAYOUT_MONO,
                                           AV_CH_LAYOUT_STEREO,
                                           AV_CH_LAYOUT_SURROUND,
                                           AV_CH_LAYOUT_4POINT0,
                                           AV_CH_LAYOUT_5POINT0_BACK,
                                           AV_CH_LAYOUT_5POINT1_BACK,
                                           0,
                                           AV_CH_LAYOUT_7POINT1_WIDE_BACK};
  if (settings.channels < 1 || settings.channels > 8 || !kLayouts[settings.channels]) {
    *error = "AAC cannot carry " + std::to_string(settings.channels) + " channels";
    return false;
  }
  av_channel_layout_from_mask(&codec_->ch_layout, kLayouts[settings.channels]);
  codec_->sample_rate = settings.rate;
  codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  codec_->bit_rate = settings.bitrate;
  codec_->time_base = AVRational{1, settings.rate};

  // The MP4 path opens the encoder itself and bypasses libavformat.
  if (settings.mp4) return OpenMp4(error) && AllocateFrame(error);

  const char* muxer = "adts";
  // Named as a file URL so that "-" or a name with a colon is never taken for another protocol;
  // the MP4 muxer reopens this URL to move its index to the front.
  const std::string url = "file:" + path_;
  int code = avformat_alloc_output_context2(&format_, nullptr, muxer, url.c_str());
  if (code < 0 || !format_) {
    *error = "cannot set up the " + std::string(muxer) + " container: " + ErrorText(code);
    return false;
  }
  // Such muxers want the codec configuration in extradata. The flag must be set before
  // avcodec_open2.
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  code = avcodec_open2(codec_, encoder, nullptr);
  if (code < 0) {
    *error = "the AAC encoder refuses this input (" + std::to_string(settings.rate) + " Hz, " +
             std::to_string(settings.channels) + " channels): " + ErrorText(code);
    return false;
  }
  AVStream* stream = avformat_new_stream(format_, nullptr);
  if (!stream || avcodec_parameters_from_context(stream->codecpar, codec_) < 0) {
    *error = "cannot add the audio stream";
    return false;
  }
  // Send rescales packets to the stream's time base as read back from format_, since writing the
  // header may change it.
  stream->time_base = codec_->time_base;

  code = avio_open(&format_->pb, url.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) {
    *error = "cannot write " + path_ + ": " + ErrorText(code);
    return false;
  }
  // Decided after avio_open has created the file and before the header, so a failed header write
  // still leaves the file for the destructor to remove.
  ownsFile_ = IsRegularFile(path_);
  code = avformat_write_header(format_, nullptr);
  if (code < 0) {
    *error = "cannot write the container header to " + path_ + ": " + ErrorText(code);
    return false;
  }
  return AllocateFrame(error);
}

bool AacOutput::OpenMp4(std::string* error) {
  // The MP4 sample description carries the decoder's configuration.
  codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const AVCodec* encoder = codec_->codec;
  const int code = avcodec_open2(codec_, encoder, nullptr);
  if (code < 0) {
    *error = "the AAC encoder refuses this input (" + std::to_string(codec_->sample_rate) +
             " Hz, " + std::to_string(codec_->ch_layout.nb_channels) +
             " channels): " + ErrorText(code);
    return false;
  }
  Mp4Writer::Track track;
  track.rate = codec_->sample_rate;
  track.channels = codec_->ch_layout.nb_channels;
  // Extradata exists only after avcodec_open2 with the global header flag, so the track is filled
  // after opening.
  track.config.assign(codec_->extradata, codec_->extradata + codec_->extradata_size);
  track.priming = codec_->initial_padding;
  mp4_ = std::make_unique<Mp4Writer>();
  const bool opened = mp4_->Open(path_, track, error);
  // Set even when Open fails, as long as the writer got a descriptor, so a half-written file is
  // removed.
  ownsFile_ = mp4_->Descriptor() >= 0 && IsRegularFile(path_);
  return opened;
}

bool AacOutput::AllocateFrame(std::string* error) {
  // One reusable frame of frame_size samples in the encoder's format and layout. Encode may lower
  // nb_samples for a short last frame.
  frame_->nb_samples = codec_->frame_size;
  frame_->format = codec_->sample_fmt;
  frame_->sample_rate = codec_->sample_rate;
  av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
  if (av_frame_get_buffer(frame_, 0) < 0) {
    *error = "out of memory";
    return false;
  }
  return true;
}

bool AacOutput::Send(const AVFrame* frame, std::string* error) {
  int code = avcodec_send_frame(codec_, frame);
  if (code < 0) {
    *error = "AAC encoding failed: " + ErrorText(code);
    return false;
  }
  for (;;) {
    code = avcodec_receive_packet(codec_, packet_);
    // EAGAIN means the encoder wants more input and EOF that a flush is complete. Either way,
    // every ready packet has been written.
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) {
      *error = "AAC encoding failed: " + ErrorText(code);
      return false;
    }
    if (mp4_) {
      // The packet is released before the result is checked, so no reference is kept after a
      // failed write.
      const bool written = mp4_->Write(packet_->data, packet_->size, packet_->duration, error);
      av_packet_unref(packet_);
      if (!written) return false;
      continue;
    }
    packet_->stream_index = 0;
    // Timestamps are in the codec time base, 1/rate, and must be converted to the stream's.
    av_packet_rescale_ts(packet_, codec_->time_base, format_->streams[0]->time_base);
    code = av_write_frame(format_, packet_);
    av_packet_unref(packet_);
    if (code >= 0) code = FlushIfDue();
    if (code < 0) {
      *error = "cannot write " + path_ + ": " + ErrorText(code);
      return false;
    }
  }
}

int AacOutput::FlushIfDue() {
  AVIOContext* file = format_->pb;
  // The file is flushed once kFlushBytes have gone out since the last flush. Returning the
  // context's error catches a failing write within that many bytes instead of at the end.
  if (avio_tell(file) - flushedAt_ >= kFlushBytes) {
    avio_flush(file);
    flushedAt_ = avio_tell(file);
  }
  return file->error;
}

AVFrame* AacOutput::Frame() {
  // The encoder may still hold a reference to the buffer, so it is made writable before the caller
  // fills it. nb_samples goes back to a full frame after a short one.
  av_frame_make_writable(frame_);
  frame_->nb_samples = codec_->frame_size;
  return frame_;
}

bool AacOutput::Encode(int samples, std::string* error) {
  frame_->nb_samples = samples;
  // pts counts samples: with a frame_size of 1024 the frames get 0, 1024, 2048 and so on, matching
  // the 1/rate time base.
  frame_->pts = nextPts_;
  nextPts_ += samples;
  return Send(frame_, error);
}

bool AacOutput::Finish(std::string* error) {
  // A null frame puts the encoder into flush mode, and Send drains what is left until EOF.
  if (!Send(nullptr, error)) return false;
  if (mp4_) {
    if (!mp4_->Finish(indexFirst_, error)) return false;
    done_ = true;
    return true;
  }
  int code = av_write_trailer(format_);
  if (code < 0) {
    *error = "cannot complete " + path_ + ": " + ErrorText(code);
    return false;
  }
  // Closing the file reports a last write error, so done_ is set only once that succeeds.
  code = avio_closep(&format_->pb);
  if (code < 0) {
    *error = "cannot write " + path_ + ": " + ErrorText(code);
    return false;
  }
  done_ = true;
  return true;
}

}  // namespace faac
