// Converts a 5-minute stereo source through the audio layer and through the plain command-line
// pipeline that does the same work, and prints both wall times and their ratio.
//
//   MP3 "Normal": layer + plugins/lame   vs  ffmpeg -i SRC -f wav - | lame -V 5 --vbr-new -B 320 -
//   OUT AAC "Normal": layer + plugins/faac   vs  ffmpeg -i SRC -c:a aac -b:a 96k OUT

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "backends/ffmpeg/ffmpeg_audio_library.h"
#include "core/engine/formats.h"

namespace {

constexpr int kRuns = 5;

// CPU seconds of this process and of its finished children.
double CpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

bool Shell(const QString& command) {
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start("bash", {"-c", "set -o pipefail; " + command});
  return process.waitForFinished(-1) && process.exitCode() == 0;
}

QString Quoted(const QString& path) { return "'" + path + "'"; }

// The pump loop of a conversion, as the core runs it.
double ThroughLayer(int format, const QString& source, const QString& out) {
  QElapsedTimer timer;
  timer.start();
  vorlind::FfmpegAudioLibrary audio;
  const vorlind::EncoderCommand command =
      vorlind::BuildEncoderCommand(format, 0, false, out, QStringLiteral(VORLIND_PROGRAM_DIR "/"));
  const vorlind::StreamHandle stream = audio.OpenStream(source);
  if (!stream || !audio.StartEncoder(stream, command).Ok) return -1;
  std::vector<char> buffer(10000);
  while (audio.IsActive(stream)) {
    audio.Read(stream, buffer.data(), 10000);
    audio.Position(stream);
    audio.Length(stream);
  }
  const bool ok = audio.StopEncoder(stream).Ok;
  audio.Free(stream);
  return ok ? double(timer.elapsed()) / 1000.0 : -1;
}

double ThroughShell(const QString& command) {
  QElapsedTimer timer;
  timer.start();
  return Shell(command) ? double(timer.elapsed()) / 1000.0 : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool Compare(const char* name, int format, const QString& source, const QString& folder,
             const QString& plainCommand, double target) {
  std::vector<double> layer, plain;
  double layerCpu = 0, plainCpu = 0;
  for (int run = 0; run < kRuns; ++run) {
    const double cpuStart = CpuSeconds();
    // Alternate, so that neither side always runs on a warmer machine.
    layer.push_back(ThroughLayer(
        format, source, folder + "/layer." + (format == vorlind::kFormatMp3 ? "mp3" : "aac")));
    const double cpuMiddle = CpuSeconds();
    plain.push_back(ThroughShell(plainCommand));
    layerCpu += cpuMiddle - cpuStart;
    plainCpu += CpuSeconds() - cpuMiddle;
    if (layer.back() < 0 || plain.back() < 0) {
      std::printf("%s: a conversion failed\n", name);
      return false;
    }
  }
  const double ratio = Median(layer) / Median(plain);
  std::printf("%-4s layer %6.2f s   plain pipeline %6.2f s   ratio %.3f (target <= %.2f) %s\n",
              name, Median(layer), Median(plain), ratio, target, ratio <= target ? "ok" : "OVER");
  std::printf("     runs layer:");
  for (double t : layer) std::printf(" %.2f", t);
  std::printf("   plain:");
  for (double t : plain) std::printf(" %.2f", t);
  std::printf(
      "\n     CPU per run: layer %.2f s, plain %.2f s; best runs: layer %.2f s, plain %.2f s\n",
      layerCpu / kRuns, plainCpu / kRuns, *std::min_element(layer.begin(), layer.end()),
      *std::min_element(plain.begin(), plain.end()));
  return ratio <= target;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString source = dir.filePath("source.flac");
  // A tone with pink noise, so that the encoders have real work to do.
  if (!Shell("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=300 "
             "-f lavfi -i anoisesrc=color=pink:sample_rate=44100:amplitude=0.2:duration=300 "
             "-filter_complex amix=inputs=2,aformat=channel_layouts=stereo " +
             Quoted(source))) {
    std::printf("cannot make the source with ffmpeg\n");
    return 1;
  }
  std::printf("5-minute stereo 44.1 kHz FLAC source, median of %d runs each\n", kRuns);
  const QString lame = QStringLiteral(VORLIND_PROGRAM_DIR "/plugins/lame");
  bool ok = Compare("MP3", vorlind::kFormatMp3, source, dir.path(),
                    "ffmpeg -v error -i " + Quoted(source) + " -f wav - | " + Quoted(lame) +
                        " -V 5 --vbr-new -B 320 - " + Quoted(dir.filePath("plain.mp3")),
                    1.05);
  ok = Compare("AAC", vorlind::kFormatAac, source, dir.path(),
               "ffmpeg -v error -y -i " + Quoted(source) + " -c:a aac -b:a 96k " +
                   Quoted(dir.filePath("plain.aac")),
               1.10) &&
       ok;
  return ok ? 0 : 2;
}
