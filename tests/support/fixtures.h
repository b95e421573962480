#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vorlind::test {

// Folder of the built program (with trailing separator): vorlind, vorlind-cli and plugins/.
QString ProgramFolder();

// How a program run ended: its exit code (-1 when it did not start, crashed or hung) and what
// it wrote (both channels in Out when they are merged).
struct TProcessRun {
  int ExitCode = -1;
  QString Out;
  QString Err;
};

// Closes the input of a process that was started, waits for it to end (killing it after
// timeoutMs) and collects what it wrote.
TProcessRun FinishProcess(QProcess& process, int timeoutMs = 300000);

// Runs a program with arguments, returns its exit code (-1 if it did not start or crashed).
// Standard output and error are appended to output when given.
int RunProgram(const QString& program, const QStringList& arguments, QString* output = nullptr,
               int timeoutMs = 120000);

// Makes an audio file with ffmpeg from a sine tone: seconds long, at rate and channels, encoded
// with the extra output arguments (e.g. {"-c:a", "libvorbis"}); the container follows the path's
// extension. Tags given as "key=value" go in as metadata. Returns false when ffmpeg failed.
bool MakeTone(const QString& path, double seconds, const QStringList& codecArgs = {},
              int rate = 44100, int channels = 2, const QStringList& tags = {});

// Makes a picture with ffmpeg (a test pattern; the format follows the extension, .jpg or .png).
bool MakeImage(const QString& path, int width, int height);

// What tests/support/read_tags.py (mutagen, a reader independent of TagLib) finds in a file:
// {"tags": {KEY: [values]}, "cover": {"mime", "size", "sha1", "type"} or null}; an empty
// object when the reader fails.
QJsonObject ReadTagsIndependently(const QString& path);

// The SHA-1 of bytes in hex, as read_tags.py prints it.
QString Sha1Hex(const QByteArray& bytes);

// Duration in seconds that ffprobe reports for a file's first audio stream (-1 on failure).
double ProbeDuration(const QString& path);

// Decodes a file with ffmpeg to raw s16le and returns the number of bytes (-1 on failure).
// outputArgs (say {"-ar", "44100"}) go before the output's format.
qint64 DecodedBytes(const QString& path, const QStringList& outputArgs = {});

}  // namespace vorlind::test
