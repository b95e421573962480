/*
 * Helpers that run external programs (ffmpeg, ffprobe and a Python tag reader) for tests and
 * report how they ended. FinishProcess is the shared end of most runs: RunProgram and
 * ReadTagsIndependently set up and start a QProcess, then hand it over to be waited on and read.
 * MakeTone, MakeImage and ProbeDuration go through RunProgram with merged channels. DecodedBytes
 * drives its own process and counts output bytes as they arrive instead of keeping them.
 */
#include "support/fixtures.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QProcess>

namespace vorlind::test {

// VORLIND_PROGRAM_DIR is pasted next to "/" as adjacent string literals, so the trailing separator
// is joined at compile time.
QString ProgramFolder() { return QStringLiteral(VORLIND_PROGRAM_DIR "/"); }

TProcessRun FinishProcess(QProcess& process, int timeoutMs) {
  TProcessRun run;
  // A process that never started keeps ExitCode at -1 and empty output.
  if (!process.waitForStarted()) return run;
  // Closing stdin first means a program that reads its input sees end of file instead of waiting
  // until the timeout.
  process.closeWriteChannel();
  // On timeout the process is killed and reaped so no child outlives the test; the result stays at
  // -1 with no output.
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.Out = QString::fromUtf8(process.readAllStandardOutput());
  // With merged channels the error text is already in Out, so Err is read only when the channels
  // are separate.
  if (process.processChannelMode() != QProcess::MergedChannels)
    run.Err = QString::fromUtf8(process.readAllStandardError());
  // A crash leaves ExitCode at -1 even though QProcess still reports some exit code.
  if (process.exitStatus() == QProcess::NormalExit) run.ExitCode = process.exitCode();
  return run;
}

int RunProgram(const QString& program, const QStringList& arguments, QString* output,
               int timeoutMs) {
  QProcess process;
  // Merging puts stderr into the same stream, so the caller's string gets both in the order they
  // were written.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  const TProcessRun run = FinishProcess(process, timeoutMs);
  // Output is appended, not assigned, so one string can collect several runs.
  if (output) *output += run.Out;
  return run.ExitCode;
}

bool MakeTone(const QString& path, double seconds, const QStringList& codecArgs, int rate,
              int channels, const QStringList& tags) {
  // With rate 44100 and 2.5 seconds the source reads
  // "sine=frequency=440:sample_rate=44100:duration=2.5"; "-y" overwrites an existing path.
  QStringList args = {
      "-v",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(seconds),
      "-ac",
      QString::number(channels)};
  args << codecArgs;
  // Each "key=value" tag becomes its own -metadata pair.
  for (const QString& tag : tags) args << "-metadata" << tag;
  args << path;
  return RunProgram("ffmpeg", args) == 0;
}

bool MakeImage(const QString& path, int width, int height) {
  // testsrc renders a single frame; "-update 1" lets the image muxer write one file under the
  // plain path instead of a numbered sequence.
  return RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                               QStringLiteral("testsrc=size=%1x%2").arg(width).arg(height),
                               "-frames:v", "1", "-update", "1", path}) == 0;
}

QJsonObject ReadTagsIndependently(const QString& path) {
  QProcess process;
  process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VORLIND_READ_TAGS), path});
  const TProcessRun run = FinishProcess(process, 60000);
  // A failed or timed-out run gives an empty object; malformed JSON also ends as an empty object.
  if (run.ExitCode != 0) return {};
  return QJsonDocument::fromJson(run.Out.toUtf8()).object();
}

QString Sha1Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

double ProbeDuration(const QString& path) {
  QString out;
  // "nw=1:nk=1" drops the section wrapper and key, so the output is the bare number followed by a
  // newline.
  if (RunProgram("ffprobe",
                 {"-v", "error", "-select_streams", "a:0", "-show_entries", "format=duration",
                  "-of", "default=nw=1:nk=1", path},
                 &out) != 0)
    return -1;
  bool ok = false;
  // trimmed drops the newline; text that is not a number gives -1.
  const double value = out.trimmed().toDouble(&ok);
  return ok ? value : -1;
}

qint64 DecodedBytes(const QString& path, const QStringList& outputArgs) {
  QProcess process;
  process.start("ffmpeg", QStringList{"-v", "error", "-i", path} + outputArgs +
                              QStringList{"-f", "s16le", "-"});
  if (!process.waitForStarted()) return -1;
  qint64 total = 0;
  // Stdout is drained while ffmpeg runs so the pipe never fills; the loop ends when the process
  // has stopped and nothing is left.
  while (process.waitForReadyRead(60000) || process.bytesAvailable() > 0) {
    total += process.readAllStandardOutput().size();
    if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0) break;
  }
  process.waitForFinished();
  // A last read picks up bytes that arrived between the final check and the process exit.
  total += process.readAllStandardOutput().size();
  return process.exitCode() == 0 ? total : -1;
}

}  // namespace vorlind::test
