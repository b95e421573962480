#pragma once

#include <cstdint>
#include <string>

namespace faac {

// The command line: faac [-q N | -b N] [-w] [-s] -o FILE (- | WAVFILE)
struct Options {
  int quality = 100;        // -q: 10..500
  int kbitPerSec = 0;       // -b: overrides quality when given
  bool mp4 = false;         // -w
  bool indexFirst = false;  // -s
  bool help = false;
  std::string output;
  std::string input;  // "-" for standard input
};

// False with error set (one line, no program name) for a bad command line.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// Bits per second: -b N gives N kbit/s; -q N gives N * 0.64 kbit/s per channel, so that
// -q 100 is 128 kbit/s for stereo. Kept within what the encoder can do at this rate.
std::int64_t Bitrate(const Options& options, int rate, int channels);

std::string HelpText();

}  // namespace faac
