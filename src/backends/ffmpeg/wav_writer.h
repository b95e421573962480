#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <vector>

#include "backends/ffmpeg/encoder_sink.h"

namespace vorlind {

// Writes a PCM WAV file from the blocks of a stream and puts the real sizes into its header
// when it is finished. 16-bit files take 16-bit blocks; 24- and 32-bit files take 32-bit blocks
// (the source's bits at the top) and keep their top 24 or all 32 bits.
class WavWriter : public EncoderSink {
 public:
  // The sizes that say "until the end" in a WAV header written to a pipe.
  static constexpr quint32 kUnknownSize = 0xFFFFFFFFu;

  // A header for PCM of bits (16, 24 or 32) per sample; more than two channels or more than 16
  // bits use WAVE_FORMAT_EXTENSIBLE with mask (mono and stereo get theirs when mask is 0).
  static QByteArray Header(int rate, int channels, quint32 channelMask, quint32 dataSize,
                           int bits = 16);

  // Creates the file at path; null with error set when it cannot be created.
  static std::unique_ptr<WavWriter> Create(const QString& path, int rate, int channels,
                                           quint32 channelMask, int bits, QString* error);

  void Write(const char* data, qint64 size) override;
  EncoderResult Finish(bool cancelled) override;

 private:
  WavWriter(const QString& path, int rate, int channels, quint32 channelMask, int bits);
  void WriteBytes(const char* data, qint64 size);

  QFile file_;
  int rate_;
  int channels_;
  quint32 channelMask_;
  int bits_;
  std::vector<char> packed_;  // a block of 32-bit samples cut to 24 bits
  qint64 dataBytes_ = 0;
  bool failed_ = false;
  QString error_;  // the reason of the first failed write
};

}  // namespace vorlind
