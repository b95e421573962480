/*
 * Parses a RIFF/WAVE header from a descriptor that may not be seekable, then decodes interleaved
 * samples into planar floats. ReadHeader must run first: it walks the chunks, records the format
 * fields from "fmt ", reads past other chunks and stops at the start of "data", leaving remaining_
 * and untilEnd_ set for ReadPlanar. ReadPlanar reads whole frames through ReadFully into the
 * reused bytes_ buffer and scales each sample to about -1..1.
 */
#include "wav_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace faac {

namespace {

// A data chunk of this size is treated as running until the input ends rather than as a byte
// count.
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFFu;

std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

std::uint16_t Le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

}  // namespace

long long WavInput::ReadFully(void* data, std::size_t size) {
  auto* out = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd_, out + done, size - done);
    // Zero bytes means the input ended, so the short count is returned rather than an error.
    if (got == 0) break;
    if (got < 0) {
      // An interrupted read is retried, not reported as a failure.
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long long>(done);
}

bool WavInput::Skip(std::uint64_t size) {
  char scratch[4096];
  while (size > 0) {
    // Skipped bytes are read and discarded in pieces of at most 4096, since a pipe cannot seek.
    const std::size_t chunk = size < sizeof scratch ? std::size_t(size) : sizeof scratch;
    if (ReadFully(scratch, chunk) != static_cast<long long>(chunk)) return false;
    size -= chunk;
  }
  return true;
}

bool WavInput::ReadHeader(std::string* error) {
  unsigned char riff[12];
  if (ReadFully(riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    *error = "input is not a WAV stream";
    return false;
  }
  bool haveFormat = false;
  int tag = 0;
  for (;;) {
    unsigned char chunk[8];
    if (ReadFully(chunk, 8) != 8) {
      *error = "WAV stream has no audio data";
      return false;
    }
    const std::uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || size > 1024) {
        *error = "WAV stream has a damaged format chunk";
        return false;
      }
      unsigned char format[1024];
      // RIFF chunks are padded to an even length; reading the pad byte keeps the next chunk header
      // aligned.
      const std::uint32_t padded = size + (size & 1);
      if (ReadFully(format, padded) != padded) {
        *error = "WAV stream ends in its format chunk";
        return false;
      }
      tag = Le16(format);
      channels_ = Le16(format + 2);
      rate_ = static_cast<int>(Le32(format + 4));
      bits_ = Le16(format + 14);
      // For the extensible format, the first two bytes of the sub-format GUID carry the real
      // format tag.
      if (tag == 0xFFFE && size >= 40) tag = Le16(format + 24);  // the sub-format GUID
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        *error = "WAV stream has audio data before its format";
        return false;
      }
      untilEnd_ = size == kUnknownSize;
      remaining_ = size;
      break;
    } else if (!Skip(std::uint64_t(size) + (size & 1))) {
      *error = "WAV stream ends before its audio data";
      return false;
    }
  }
  float_ = tag == 3;
  const bool pcm = (tag == 1 && (bits_ == 8 || bits_ == 16 || bits_ == 24 || bits_ == 32)) ||
                   (tag == 3 && (bits_ == 32 || bits_ == 64));
  if (!pcm) {
    *error = "WAV stream is not PCM audio";
    return false;
  }
  if (channels_ < 1 || rate_ < 1000 || rate_ > 192000) {
    *error = "WAV stream has an impossible channel count or sample rate";
    return false;
  }
  return true;
}

int WavInput::ReadPlanar(float* const* planes, int frames) {
  // The PCM check in ReadHeader guarantees bits_ is a multiple of 8, so frameBytes is never zero.
  const std::size_t sampleBytes = std::size_t(bits_) / 8;
  const std::size_t frameBytes = sampleBytes * std::size_t(channels_);
  std::size_t want = frameBytes * std::size_t(frames);
  // Clamps to whole frames left in the data chunk, so nothing after it is read as audio; with
  // frameBytes 4 and remaining_ 10, at most 8 bytes are read.
  if (!untilEnd_) want = std::min<std::uint64_t>(want, remaining_ - remaining_ % frameBytes);
  bytes_.resize(want);
  const long long got = ReadFully(bytes_.data(), want);
  if (got < 0) return -1;
  if (!untilEnd_) remaining_ -= std::uint64_t(got);
  // When reading until the end, a trailing partial frame is dropped here.
  const int count = static_cast<int>(std::size_t(got) / frameBytes);
  const unsigned char* p = bytes_.data();
  if (bits_ == 16 && !float_) {
    // The common case (and what the encoder feed sends), kept free of per-sample branches.
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < channels_; ++c, p += 2) planes[c][i] = std::int16_t(Le16(p)) / 32768.0f;
    return count;
  }
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < channels_; ++c, p += sampleBytes) {
      float value;
      if (float_) {
        if (bits_ == 32) {
          std::memcpy(&value, p, 4);
        } else {
          double wide;
          std::memcpy(&wide, p, 8);
          value = static_cast<float>(wide);
        }
      } else {
        switch (bits_) {
          case 8:
            // 8-bit WAV samples are unsigned around 128: 0 gives -1.0, 128 gives 0.0, 255 gives
            // about 0.992.
            value = (int(p[0]) - 128) / 128.0f;
            break;
          case 16:
            value = std::int16_t(Le16(p)) / 32768.0f;
            break;
          case 24:
            // The three bytes are shifted into the top of a 32-bit word so the sign comes from the
            // int32 cast; dividing by 2^31 then matches the 32-bit scale.
            value = float(std::int32_t(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 |
                                       std::uint32_t(p[2]) << 24)) /
                    2147483648.0f;
            break;
          default:
            value = float(std::int32_t(Le32(p))) / 2147483648.0f;
            break;
        }
      }
      planes[c][i] = value;
    }
  }
  return count;
}

}  // namespace faac
