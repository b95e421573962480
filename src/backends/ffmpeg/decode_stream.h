#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

#include "core/ports.h"

struct AVFormatContext;
struct AVInputFormat;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace vorlind {

// One open source file decoded to interleaved signed 16-bit PCM at the source's own rate and
// channel count, or to 32-bit samples on request (for a WAV copy of a deeper source). Length and
// Position are in 16-bit PCM bytes whatever is delivered. Not thread-safe; owned by
// FfmpegAudioLibrary on the main thread.
class DecodeStream {
 public:
  // Opens path and decodes its first frame; null when the file holds no decodable audio.
  // format, when given, is the container format found for the file before: the open then skips
  // probing for it (and probes all the same should the file have changed meanwhile).
  static std::unique_ptr<DecodeStream> Open(const QString& path,
                                            const AVInputFormat* format = nullptr);
  // The container format found.
  const AVInputFormat* Format() const;
  ~DecodeStream();

  DecodeStream(const DecodeStream&) = delete;
  DecodeStream& operator=(const DecodeStream&) = delete;

  int SampleRate() const { return rate_; }
  // The file's tags and front cover as the demuxer found them.
  TCommonTagsData Tags() const;
  int Channels() const { return channels_; }
  // WAVE_FORMAT_EXTENSIBLE speaker mask of the output channels (0 when not known).
  quint32 ChannelMask() const { return channelMask_; }
  // The bits per sample that a PCM copy keeps: 24 or 32 for a source of integer samples deeper
  // than 16 bits (FLAC, ALAC or WavPack 24, 24- or 32-bit PCM), else 16 (lossy sources included).
  int SourceBits() const { return sourceBits_; }

  // Read delivers 32-bit samples (the source's bits at the top) when wide, else 16-bit ones.
  // What is decoded but not yet read is converted again from the decoded frame: nothing is lost.
  void SetWideOutput(bool wide);
  int OutputSampleBytes() const { return sampleBytes_; }

  // PCM bytes the container says the stream holds (0 when it does not say).
  qint64 Length() const { return length_; }
  qint64 Position() const { return position_; }
  // True while audio remains; decodes ahead so that the answer is exact.
  bool IsActive();
  // Fills buffer with up to size bytes (whole sample frames of the output width); 0 at the end.
  qint64 Read(char* buffer, qint64 size);
  void Stop() { stopped_ = true; }
  bool Stopped() const { return stopped_; }

 private:
  DecodeStream() = default;
  bool Init(const QString& path, const AVInputFormat* format);
  // Decodes the next frame into frame_; false at the end of the stream.
  bool DecodeFrame();
  bool ConfigureResampler();
  // Reads the source's sample depth from the decoder and the first frame.
  void DetectSourceBits();
  // Decodes and converts the next frame into pending_; false at the end of the stream.
  bool FillPending();
  // Converts frame_ into out (room for capacity sample frames); returns sample frames written.
  int Convert(quint8* out, int capacity);

  struct Deleter {
    void operator()(AVFormatContext* p) const;
    void operator()(AVCodecContext* p) const;
    void operator()(AVPacket* p) const;
    void operator()(AVFrame* p) const;
    void operator()(SwrContext* p) const;
  };

  std::unique_ptr<AVFormatContext, Deleter> format_;
  std::unique_ptr<AVCodecContext, Deleter> codec_;
  std::unique_ptr<AVPacket, Deleter> packet_;
  std::unique_ptr<AVFrame, Deleter> frame_;
  std::unique_ptr<SwrContext, Deleter> resampler_;
  int streamIndex_ = -1;
  int rate_ = 0;
  int channels_ = 0;
  int sourceBits_ = 16;
  int sampleBytes_ = 2;  // of the delivered samples: 2 or 4
  int frameBytes_ = 0;   // of the delivered sample frames
  std::size_t FrameSize() const { return static_cast<std::size_t>(frameBytes_); }
  quint32 channelMask_ = 0;
  quint64 outMask_ = 0;  // native layout of the output, 0 for the default order
  qint64 length_ = 0;
  qint64 position_ = 0;
  bool inputEnded_ = false;    // no more packets: the decoder is being drained
  bool decoderEnded_ = false;  // the decoder gave its last frame
  bool stopped_ = false;
  // The part of a decoded frame that did not fit into the caller's last buffer.
  std::vector<quint8> pending_;
  std::size_t pendingOffset_ = 0;
  // What resampler_ was set up for, to follow a stream whose format changes midway.
  int resamplerFormat_ = -1;
  int resamplerRate_ = 0;
  int resamplerChannels_ = 0;
  quint64 resamplerMask_ = 0;
};

}  // namespace vorlind
