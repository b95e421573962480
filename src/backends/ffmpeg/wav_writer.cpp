/*
 * Builds RIFF/WAVE PCM headers and writes the sample data to a file behind them. Create opens the
 * file and writes a header with a zero data size. Write appends blocks, cutting 32-bit samples to
 * 24 bits first for 24-bit files, and counts the bytes that reached the file. Finish adds a pad
 * byte after odd data, then seeks back and rewrites the header with the counted size. After the
 * first failed write, later writes are ignored and Finish reports that first error.
 */
#include "backends/ffmpeg/wav_writer.h"

#include <QtEndian>
#include <algorithm>
#include <cerrno>

#include "backends/ffmpeg/pack24_sink.h"
#include "core/files/file_safety.h"

namespace vorlind {

namespace {

void Put16(QByteArray& out, quint16 value) {
  char bytes[2];
  qToLittleEndian(value, bytes);
  out.append(bytes, 2);
}

void Put32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

quint32 ClampedSize(qint64 value) {
  // Negatives become zero and anything larger than kUnknownSize is held at it, so a huge size
  // never wraps to a small one.
  return static_cast<quint32>(std::clamp<qint64>(value, 0, WavWriter::kUnknownSize));
}

}  // namespace

QByteArray WavWriter::Header(int rate, int channels, quint32 channelMask, quint32 dataSize,
                             int bits) {
  // The plain PCM format covers only mono or stereo at 16 bits; anything else takes the 40-byte
  // extensible fmt chunk.
  const bool extensible = channels > 2 || bits > 16;
  const quint32 fmtSize = extensible ? 40 : 16;
  // RIFF header, fmt chunk header, fmt body and data chunk header: 44 bytes plain, 68 extensible.
  const quint32 headerBytes = 12 + 8 + fmtSize + 8;
  // For example, stereo at 24 bits gives 2*24/8 = 6 bytes a frame, and at 48000 Hz a byte rate of
  // 288000.
  const quint16 blockAlign = static_cast<quint16>(channels * bits / 8);
  // Mono and stereo without a mask get the default mask for their count; more channels keep a zero
  // mask when none is given.
  if (channelMask == 0 && channels <= 2) channelMask = channels == 1 ? 0x4 : 0x3;
  QByteArray out;
  out.reserve(headerBytes);
  // The RIFF size counts everything after its own 8 bytes: a 44-byte header with 1000 data bytes
  // gives 1036.
  out.append("RIFF", 4);
  // An odd data chunk (24-bit mono) is followed by a pad byte that the RIFF size counts.
  Put32(out, dataSize == kUnknownSize
                 ? kUnknownSize
                 : ClampedSize(qint64(dataSize) + (dataSize & 1) + headerBytes - 8));
  out.append("WAVEfmt ", 8);
  Put32(out, fmtSize);
  Put16(out, extensible ? 0xFFFE : 1);
  Put16(out, static_cast<quint16>(channels));
  Put32(out, static_cast<quint32>(rate));
  Put32(out, static_cast<quint32>(rate) * blockAlign);
  Put16(out, blockAlign);
  Put16(out, static_cast<quint16>(bits));
  if (extensible) {
    // The 22 extension bytes are the valid bits, the mask and the 16-byte subformat that follow.
    Put16(out, 22);
    Put16(out, static_cast<quint16>(bits));  // valid bits: every bit of the container
    Put32(out, channelMask);
    // KSDATAFORMAT_SUBTYPE_PCM
    static const char kPcmGuid[16] = {0x01, 0x00, 0x00,       0x00, 0x00, 0x00,
                                      0x10, 0x00, char(0x80), 0x00, 0x00, char(0xAA),
                                      0x00, 0x38, char(0x9B), 0x71};
    out.append(kPcmGuid, 16);
  }
  out.append("data", 4);
  Put32(out, dataSize);
  return out;
}

std::unique_ptr<WavWriter> WavWriter::Create(const QString& path, int rate, int channels,
                                             quint32 channelMask, int bits, QString* error) {
  std::unique_ptr<WavWriter> writer(new WavWriter(path, rate, channels, channelMask, bits));
  if (!writer->file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    if (error) *error = writer->file_.errorString();
    return nullptr;
  }
  // A zero data size stands in the header until Finish knows the real one.
  const QByteArray header = Header(rate, channels, channelMask, 0, bits);
  if (writer->file_.write(header) != header.size()) {
    if (error) *error = writer->file_.errorString();
    writer->file_.close();
    // A file whose header could not be written is removed rather than left behind.
    QFile::remove(path);
    return nullptr;
  }
  return writer;
}

WavWriter::WavWriter(const QString& path, int rate, int channels, quint32 channelMask, int bits)
    : file_(path), rate_(rate), channels_(channels), channelMask_(channelMask), bits_(bits) {}

void WavWriter::Write(const char* data, qint64 size) {
  // 16- and 32-bit files take the blocks as they come.
  if (bits_ != 24) return WriteBytes(data, size);
  Pack24Sink::Pack(data, size, packed_);
  WriteBytes(packed_.data(), static_cast<qint64>(packed_.size()));
}

void WavWriter::WriteBytes(const char* data, qint64 size) {
  if (failed_ || size <= 0) return;
  // errno is cleared so that WriteFailure sees only what this write set.
  errno = 0;
  if (file_.write(data, size) != size) {
    failed_ = true;
    error_ = WriteFailure(file_, errno);
  } else
    dataBytes_ += size;
}

EncoderResult WavWriter::Finish(bool /*cancelled*/) {
  EncoderResult result;
  // Even a cancelled file gets true sizes: it stays a valid WAV of what was read.
  const QByteArray header = Header(rate_, channels_, channelMask_, ClampedSize(dataBytes_), bits_);
  errno = 0;
  const char pad = 0;
  // The pad byte follows odd data but is left out of the data size; it is skipped after an earlier
  // failure.
  if (!failed_ && (dataBytes_ & 1) && file_.write(&pad, 1) != 1) failed_ = true;
  // The header is rewritten in place at offset 0. An earlier failure, or a failed seek, write or
  // flush, marks the result as failed.
  if (failed_ || !file_.seek(0) || file_.write(header) != header.size() || !file_.flush()) {
    if (error_.isEmpty()) error_ = WriteFailure(file_, errno);
    result.Ok = false;
    // The first stored write error is preferred, and the file's own error string is used when none
    // was recorded.
    result.ErrorText = error_.isEmpty() ? file_.errorString() : error_;
  }
  file_.close();
  return result;
}

}  // namespace vorlind
