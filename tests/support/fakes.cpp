/*
 * FakeAudio stands in for both the decoder and the encoder: streams open from a Lengths table
 * keyed by path, or from files that a started encoder wrote. Handles are 1-based positions in
 * streams_, with 0 meaning the open failed. Read advances the position and, while an encoder runs
 * on the stream, writes half of each read to the output file. Opened and Freed count calls, and
 * FailStart and FailExit force the encoder's error results. A conversion goes through OpenStream,
 * StartEncoder, Read until IsActive is false, StopEncoder, then Free.
 */
#include "support/fakes.h"

#include <QFileInfo>

namespace vorlind::test {

// Handle n maps to streams_[n - 1]. Handle 0 and handles past the end give nullptr, which each
// caller turns into a zero or no-op result. Streams are never erased, so handles stay valid after
// Free.
FakeAudio::Stream* FakeAudio::Get(StreamHandle stream) {
  if (stream == 0 || stream > streams_.size()) return nullptr;
  return streams_[stream - 1].get();
}

StreamHandle FakeAudio::OpenStream(const QString& path) {
  // An output of the fake encoder decodes back to twice its size, as long as its source.
  const qint64 outputSize = StartedOutputs.contains(path) ? QFileInfo(path).size() : 0;
  if (!Lengths.contains(path) && outputSize <= 0) return 0;
  auto stream = std::make_unique<Stream>();
  stream->length = Lengths.contains(path) ? Lengths.value(path) : outputSize * 2;
  streams_.push_back(std::move(stream));
  ++Opened;
  return streams_.size();
}

qint64 FakeAudio::Length(StreamHandle stream) {
  Stream* s = Get(stream);
  return s ? s->length : 0;
}

qint64 FakeAudio::Position(StreamHandle stream) {
  Stream* s = Get(stream);
  return s ? s->position : 0;
}

bool FakeAudio::IsActive(StreamHandle stream) {
  Stream* s = Get(stream);
  return s && !s->stopped && s->position < s->length;
}

qint64 FakeAudio::Read(StreamHandle stream, char* buffer, qint64 size) {
  Stream* s = Get(stream);
  if (!s || s->stopped) return 0;
  // The count is clamped to what remains. With a length of 10 and a position of 8, asking for 4
  // gives 2, and at the end each read gives 0.
  const qint64 n = std::min(size, s->length - s->position);
  s->position += n;
  // The fake encoder halves what it is fed, a rough stand-in for compression.
  if (s->output) s->output->write(buffer, n / 2), s->output->flush();
  return n;
}

void FakeAudio::Stop(StreamHandle stream) {
  if (Stream* s = Get(stream)) s->stopped = true;
}

void FakeAudio::Free(StreamHandle stream) {
  if (Stream* s = Get(stream)) {
    // This closes the output file. The stream itself stays in place, so its handle still answers.
    s->output.reset();
    ++Freed;
  }
}

EncoderResult FakeAudio::StartEncoder(StreamHandle stream, const EncoderCommand& command) {
  Stream* s = Get(stream);
  if (!s || FailStart) return {false, true, QStringLiteral("no such program")};
  // The output is recorded only on success, which is what lets a later OpenStream of that path
  // decode it.
  StartedOutputs << command.OutputPath;
  s->output = std::make_unique<QFile>(command.OutputPath);
  s->output->open(QIODevice::WriteOnly | QIODevice::Truncate);
  return {};
}

EncoderResult FakeAudio::StopEncoder(StreamHandle stream) {
  // The output is closed before FailExit is checked, so the file is complete even when the stop
  // reports failure.
  if (Stream* s = Get(stream)) s->output.reset();
  if (FailExit) return {false, false, QStringLiteral("encoder said no")};
  return {};
}

}  // namespace vorlind::test
