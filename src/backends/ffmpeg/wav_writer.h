#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

#include "backends/ffmpeg/encoder_sink.h"

namespace vorlind {

// Writes a PCM WAV file from the blocks of a stream and puts the real sizes into its header
// when it is finished.
class WavWriter : public EncoderSink {
 public:
  // The sizes that say "until the end" in a WAV header written to a pipe.
  static constexpr quint32 kUnknownSize = 0xFFFFFFFFu;

  // A header for 16-bit PCM; more than two channels use WAVE_FORMAT_EXTENSIBLE with mask.
  static QByteArray Header(int rate, int channels, quint32 channelMask, quint32 dataSize);

  // Creates the file at path; null with error set when it cannot be created.
  static std::unique_ptr<WavWriter> Create(const QString& path, int rate, int channels,
                                           quint32 channelMask, QString* error);

  void Write(const char* data, qint64 size) override;
  EncoderResult Finish(bool cancelled) override;

 private:
  WavWriter(const QString& path, int rate, int channels, quint32 channelMask);

  QFile file_;
  int rate_;
  int channels_;
  quint32 channelMask_;
  qint64 dataBytes_ = 0;
  bool failed_ = false;
  QString error_;  // the reason of the first failed write
};

}  // namespace vorlind
