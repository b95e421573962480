/*
 * Turns the command line into Options and derives the encoder's bitrate from it. ParseOptions
 * walks the arguments once. It fills in the flags, the -q, -b and -o values and the single input,
 * then names the output after the input when -o is missing. Bitrate turns a quality or a kbit/s
 * figure into bits per second within the encoder's limit. HelpText is the usage printed for
 * --help.
 */
#include "faac_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace faac {

namespace {

// Accepts only a decimal number that strtol consumes whole and that lies in [low, high]. For
// example, "100k" stops at 'k' and fails, and an overflow sets errno and fails. On failure value
// is left untouched.
bool ParseNumber(const std::string& text, int low, int high, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = static_cast<int>(parsed);
  return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  bool haveInput = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Help is answered at once and the arguments after it are never looked at, so "faac --help -z"
    // succeeds.
    if (arg == "--help" || arg == "-h") {
      options->help = true;
      return true;
    }
    if (arg == "-w") {
      options->mp4 = true;
    } else if (arg == "-s") {
      options->indexFirst = true;
    } else if (arg.rfind("-q", 0) == 0 || arg.rfind("-b", 0) == 0 || arg == "-o") {
      const std::string name = arg.substr(0, 2);
      std::string value = arg.substr(2);
      if (value.empty()) {
        if (i + 1 >= argc) {
          *error = "option " + name + " needs a value";
          return false;
        }
        value = argv[++i];
      }
      if (name == "-o") {
        if (value.empty()) {
          *error = "option -o needs a file name";
          return false;
        }
        options->output = value;
      } else if (name == "-q") {
        if (!ParseNumber(value, 10, 500, &options->quality)) {
          *error = "quality must be a whole number from 10 to 500, not '" + value + "'";
          return false;
        }
        // -q clears kbitPerSec, so when several -q and -b options are given, the last one decides
        // the bitrate.
        options->kbitPerSec = 0;
      } else if (!ParseNumber(value, 8, 1536, &options->kbitPerSec)) {
        *error = "bitrate must be a whole number of kbit/s from 8 to 1536, not '" + value + "'";
        return false;
      }
    } else if (arg == "-" || arg[0] != '-') {
      if (haveInput) {
        *error = "only one input can be given";
        return false;
      }
      options->input = arg;
      haveInput = true;
    } else {
      *error = "unknown option '" + arg + "' (see faac --help)";
      return false;
    }
  }
  if (!haveInput) {
    *error = "no input given: a WAV file, or - for standard input";
    return false;
  }
  if (options->output.empty()) {
    if (options->input == "-") {
      *error = "reading standard input needs -o FILE";
      return false;
    }
    // A dot counts as an extension only within the last path component. So "a.b/song" becomes
    // "a.b/song.aac", and "song.wav" becomes "song.aac", or "song.m4a" with -w.
    const std::size_t dot = options->input.rfind('.');
    const std::size_t slash = options->input.rfind('/');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    options->output = (hasExtension ? options->input.substr(0, dot) : options->input) +
                      (options->mp4 ? ".m4a" : ".aac");
  }
  return true;
}

std::int64_t Bitrate(const Options& options, int rate, int channels) {
  // Example: -q 100 in stereo gives 100 * 640 * 2 = 128000 bit/s. At 44100 Hz stereo the ceiling
  // is 6144 * 44100 / 1024 * 2 = 529200, so -b 1536 is lowered to that.
  std::int64_t bits = options.kbitPerSec > 0 ? std::int64_t(options.kbitPerSec) * 1000
                                             : std::int64_t(options.quality) * 640 * channels;
  // An AAC frame of 1024 samples holds at most 6144 bits per channel.
  const std::int64_t most = std::int64_t(6144) * rate / 1024 * channels;
  return std::clamp<std::int64_t>(bits, 8000, most);
}

std::string HelpText() {
  return "faac - AAC encoder for Vorlind on libavcodec's native AAC encoder\n"
         "\n"
         "Usage: faac [options] -o OUTPUT (- | INPUT.wav)\n"
         "\n"
         "Reads 8/16/24/32-bit PCM or float WAV, from a file or, with -, from standard input\n"
         "(a stream whose RIFF and data sizes are 0xFFFFFFFF runs until the end of input).\n"
         "\n"
         "Options:\n"
         "  -q N     quality from 10 to 500 (default 100): a bitrate of N x 0.64 kbit/s per\n"
         "           channel, so 100 = 128 kbit/s stereo, 75 = 96, 128 = 164, 300 = 384\n"
         "           (at most 6144 bits per channel and frame: 264.6 kbit/s per channel at\n"
         "           44.1 kHz)\n"
         "  -b N     about N kbit/s in all (8 to 1536); overrides -q\n"
         "  -w       MP4 container (.m4a) instead of raw ADTS\n"
         "  -s       with -w: the MP4 index at the front of the file\n"
         "  -o FILE  output file (- too is a file name), written as encoding goes; removed\n"
         "           on failure or on SIGTERM, SIGINT, SIGHUP or SIGPIPE before it is complete\n"
         "  --help   this text\n"
         "\n"
         "Exit status: 0 done, 1 bad command line, 2 bad input, 3 encoding or writing failed,\n"
         "128 + N ended by signal N.\n";
}

}  // namespace faac
