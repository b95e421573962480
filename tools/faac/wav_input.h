#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace faac {

// A WAV stream read from a file descriptor that need not be seekable (a pipe). RIFF and data
// sizes of 0xFFFFFFFF mean that the audio runs until the end of the input.
class WavInput {
 public:
  explicit WavInput(int fd) : fd_(fd) {}

  // Reads the header up to the start of the audio; false with error set when it is not a WAV
  // stream this program can encode (PCM 8/16/24/32-bit or 32/64-bit float).
  bool ReadHeader(std::string* error);

  int SampleRate() const { return rate_; }
  int Channels() const { return channels_; }

  // Reads up to frames sample frames as planar float into planes (one per channel). Fewer only
  // at the end of the audio; 0 at the end; -1 on a read error.
  int ReadPlanar(float* const* planes, int frames);

 private:
  // Reads exactly size bytes unless the input ends first; returns the bytes read, -1 on error.
  long long ReadFully(void* data, std::size_t size);
  bool Skip(std::uint64_t size);

  int fd_;
  int rate_ = 0;
  int channels_ = 0;
  int bits_ = 0;
  bool float_ = false;
  bool untilEnd_ = false;
  std::uint64_t remaining_ = 0;  // audio bytes still to read when the size is known
  std::vector<unsigned char> bytes_;
};

}  // namespace faac
