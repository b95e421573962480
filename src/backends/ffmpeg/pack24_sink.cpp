/*
 * Packs 32-bit little-endian samples to 24 bits by keeping each sample's top three bytes, then
 * passes the packed block to the wrapped sink.
 */
#include "backends/ffmpeg/pack24_sink.h"

#include <algorithm>
#include <cstring>

namespace vorlind {

void Pack24Sink::Pack(const char* data, qint64 size, std::vector<char>& out) {
  // Bytes short of a whole sample are dropped: a size of 7 gives one sample and 3 output bytes,
  // and a negative size gives none.
  const auto samples = static_cast<std::size_t>(std::max<qint64>(size / 4, 0));
  out.resize(samples * 3);
  // The offset of 1 skips the lowest byte of each little-endian sample.
  for (std::size_t i = 0; i < samples; ++i) std::memcpy(out.data() + i * 3, data + i * 4 + 1, 3);
}

void Pack24Sink::Write(const char* data, qint64 size) {
  Pack(data, size, packed_);
  inner_->Write(packed_.data(), static_cast<qint64>(packed_.size()));
}

}  // namespace vorlind
