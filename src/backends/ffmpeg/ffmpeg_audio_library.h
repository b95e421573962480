#pragma once

#include <QHash>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/ports.h"

struct AVInputFormat;

namespace vorlind {

class DecodeStream;
class EncoderSink;

// The audio layer on FFmpeg: decode streams and the encoder attached to each. Streams may be
// opened on any thread; each is then used by one thread at a time (its encoder program lives
// there), several at once.
//
// Encoders: flags with 64 write a PCM WAV file at command.OutputPath with the source's rate,
// channels and depth (24 or 32 bits for deeper integer sources); otherwise (0x40000)
// command.Program is started with command.Arguments and fed a 16-bit WAV stream on its standard
// input, resampled to EncoderRateFor(source rate, command.SampleRates) and mixed down to stereo
// when the source has more than command.MaxChannels; a deeper source that needs neither is fed
// at its own depth up to command.MaxBits (24 for a lossless encoder) instead.
// StopEncoder after Stop (a cancel) ends the encoder program at once and reports success; the
// caller removes the partial output. Free ends an encoder still attached the same way.
// Only regular files are opened: a FIFO or device would block the open.
class FfmpegAudioLibrary : public AudioLibrary {
 public:
  FfmpegAudioLibrary();
  ~FfmpegAudioLibrary() override;

  StreamHandle OpenStream(const QString& path) override;
  qint64 Length(StreamHandle stream) override;
  qint64 Position(StreamHandle stream) override;
  bool IsActive(StreamHandle stream) override;
  qint64 Read(StreamHandle stream, char* buffer, qint64 size) override;
  void Stop(StreamHandle stream) override;
  void Free(StreamHandle stream) override;
  EncoderResult StartEncoder(StreamHandle stream, const EncoderCommand& command) override;
  EncoderResult StopEncoder(StreamHandle stream) override;
  void SetWaitHook(StreamHandle stream, EncoderWaitHook hook) override;
  double BytesToSeconds(StreamHandle stream, qint64 bytes) override;
  TCommonTagsData StreamTags(StreamHandle stream) override;

  // How long an encoder program may take no input, write nothing and say nothing before it is
  // ended as failed (two minutes unless a test asks for less).
  void SetStallLimit(int ms) { stallMs_ = ms; }

  // Sample rate and channel count of an open stream (0 for an unknown handle).
  int SampleRate(StreamHandle stream) const;
  int Channels(StreamHandle stream) const;

 private:
  struct Channel {
    std::unique_ptr<DecodeStream> stream;
    std::unique_ptr<EncoderSink> encoder;
    EncoderWaitHook waitHook;
  };
  Channel* Find(StreamHandle stream);
  const Channel* Find(StreamHandle stream) const;

  // Guards the map only: a channel's own members belong to the thread using its stream.
  mutable std::mutex mutex_;
  std::unordered_map<StreamHandle, Channel> channels_;
  // The container format found for each file opened, so that a file opened again in the same
  // run (its length measured first, then converted) is probed once. A file changed since (its
  // size or time) is probed again.
  struct Probed {
    qint64 Size = -1;
    qint64 Modified = -1;
    const AVInputFormat* Format = nullptr;
  };
  QHash<QString, Probed> formats_;
  StreamHandle nextHandle_ = 1;
  std::atomic<int> stallMs_;
};

}  // namespace vorlind
