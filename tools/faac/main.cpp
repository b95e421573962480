// faac: encodes a WAV stream or file to AAC (raw ADTS or MP4) with libavcodec's AAC encoder.
// Accepts the options of the classic faac command line that Vorlind passes.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "aac_output.h"
#include "faac_options.h"
#include "wav_input.h"

namespace {

// The output while it is incomplete, removed by the signal handler when the encoder is ended
// midway; empty before the file exists and once it is complete.
char g_partialPath[4096];

void OnEndSignal(int signal) {
  if (g_partialPath[0]) ::unlink(g_partialPath);
  ::_exit(128 + signal);
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
  // A file size limit then fails the write like a full disk: reported, the partial file removed.
  action.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &action, nullptr);
}

void BlockEndSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "faac: %s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_QUIET);
  InstallSignalHandlers();

  faac::Options options;
  std::string error;
  if (!faac::ParseOptions(argc, argv, &options, &error)) return Fail(1, error);
  if (options.help) {
    std::fputs(faac::HelpText().c_str(), stdout);
    return 0;
  }

  int fd = STDIN_FILENO;
  if (options.input != "-") {
    fd = ::open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(2, "cannot open " + options.input + ": " + std::strerror(errno));
  }
  faac::WavInput input(fd);
  if (!input.ReadHeader(&error)) return Fail(2, error);

  faac::AacOutput::Settings settings;
  settings.path = options.output;
  settings.mp4 = options.mp4;
  settings.indexFirst = options.indexFirst;
  settings.rate = input.SampleRate();
  settings.channels = input.Channels();
  settings.bitrate = faac::Bitrate(options, input.SampleRate(), input.Channels());

  faac::AacOutput output;
  // The end signals wait while the file is created and its path recorded for the handler, so
  // that none can leave the file behind in between.
  BlockEndSignals();
  const bool opened = output.Open(settings, &error);
  if (output.OwnsFile() && options.output.size() < sizeof g_partialPath)
    std::memcpy(g_partialPath, options.output.c_str(), options.output.size() + 1);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!opened) return Fail(3, error);

  for (;;) {
    AVFrame* frame = output.Frame();
    const int samples =
        input.ReadPlanar(reinterpret_cast<float* const*>(frame->extended_data), output.FrameSize());
    if (samples < 0) return Fail(2, std::string("cannot read the input: ") + std::strerror(errno));
    if (samples == 0) break;
    if (!output.Encode(samples, &error)) return Fail(3, error);
    if (samples < output.FrameSize()) break;
  }
  // From here the file either becomes complete, and an end signal must not remove it, or Finish
  // fails and the output's destructor removes it.
  BlockEndSignals();
  g_partialPath[0] = '\0';
  if (!output.Finish(&error)) return Fail(3, error);
  return 0;
}
