/*
 * Checks FfmpegAudioLibrary's decoding against the ffmpeg command-line tool. test::MakeTone writes
 * tones in many formats; both decoders read them, and the results are compared byte for byte as
 * interleaved 16-bit samples, along with rate, channel count, length and position. A stream is
 * opened with OpenStream, read until IsActive turns false or Read returns nothing, then freed with
 * Free; handle 0 means the open failed. Other tests cover unreadable inputs, a file replaced at
 * the same path, unknown handles, Stop and whole-frame reads. The last checks that thousands of
 * open and free cycles don't grow memory or open descriptors, as /proc reports them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "backends/ffmpeg/ffmpeg_audio_library.h"
#include "support/fixtures.h"

namespace vorlind {
namespace {

// The read size in bytes. 10000 is a multiple of 4, the stereo 16-bit frame, but not of 12, so
// six-channel reads must stop short of it.
constexpr qint64 kBlock = 10000;

// What the ffmpeg tool decodes a file to, as interleaved s16 at the file's own rate and channels.
QByteArray ToolDecode(const QString& path) {
  QProcess process;
  // Writes raw little-endian 16-bit samples to standard output. A nonzero exit yields an empty
  // array, which the caller's check rejects.
  process.start("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-"});
  process.waitForFinished(120000);
  return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

QByteArray ReadAll(AudioLibrary& audio, StreamHandle stream) {
  QByteArray all;
  std::vector<char> buffer(kBlock);
  // Stops when the stream goes inactive or a read returns zero or less, so empty reads cannot loop
  // forever.
  while (audio.IsActive(stream)) {
    const qint64 got = audio.Read(stream, buffer.data(), kBlock);
    if (got <= 0) break;
    all.append(buffer.data(), got);
  }
  return all;
}

// Reads a kB field such as "VmRSS:   51234 kB" from /proc/self/status. The text after the field
// name is trimmed and its first word parsed. Returns -1 if the file or the field is missing.
long ProcStatusKb(const char* field) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ')[0].toLong();
  return -1;
}

int OpenDescriptors() {
  return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// One input format. codecArgs, rate and channels go to MakeTone, and rate and channels are also
// the values the library must report.
struct SourceCase {
  const char* name;
  const char* extension;
  QStringList codecArgs;
  int rate;
  int channels;
  bool exactLength;  // the container states the exact sample count
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

class DecodeFormatTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(DecodeFormatTest, DecodesLikeTheFfmpegToolWithLengthFromTheContainer) {
  const SourceCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath(QString("tone.") + c.extension);
  ASSERT_TRUE(test::MakeTone(path, 1.5, c.codecArgs, c.rate, c.channels));
  const QByteArray expected = ToolDecode(path);
  ASSERT_FALSE(expected.isEmpty());

  FfmpegAudioLibrary audio;
  const StreamHandle stream = audio.OpenStream(path);
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(audio.SampleRate(stream), c.rate);
  EXPECT_EQ(audio.Channels(stream), c.channels);
  EXPECT_EQ(audio.Position(stream), 0);
  // Length and position are counted in bytes of 16-bit output. A stereo frame is 4 bytes, so the
  // length must be a whole number of frames.
  const qint64 frameBytes = 2 * c.channels;
  const qint64 length = audio.Length(stream);
  EXPECT_EQ(length % frameBytes, 0);
  if (c.exactLength) {
    EXPECT_EQ(length, qint64(expected.size()));
  } else {
    // Lossy containers count priming and padding differently; allow 50 ms.
    EXPECT_NEAR(double(length), double(expected.size()), 0.05 * double(c.rate * frameBytes));
  }

  const QByteArray decoded = ReadAll(audio, stream);
  EXPECT_EQ(decoded.size(), expected.size());
  // Compared with == so a mismatch reports one line instead of both byte arrays.
  EXPECT_TRUE(decoded == expected) << "decoded samples differ from the ffmpeg tool's";
  EXPECT_EQ(audio.Position(stream), qint64(decoded.size()));
  // At the end the stream is inactive, and any further read returns 0.
  EXPECT_FALSE(audio.IsActive(stream));
  std::vector<char> buffer(kBlock);
  EXPECT_EQ(audio.Read(stream, buffer.data(), kBlock), 0);
  audio.Free(stream);
  // After Free the handle is unknown, so its length reads as 0.
  EXPECT_EQ(audio.Length(stream), 0);  // the handle is gone
}

// Only the PCM WAV and FLAC cases expect an exact length. The lossy formats are checked within the
// 50 ms tolerance.
INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeFormatTest,
    ::testing::Values(
        SourceCase{"WavPcm16", "wav", {"-c:a", "pcm_s16le"}, 44100, 2, true},
        SourceCase{"WavPcm8", "wav", {"-c:a", "pcm_u8"}, 22050, 1, true},
        SourceCase{"WavPcm24", "wav", {"-c:a", "pcm_s24le"}, 48000, 2, true},
        SourceCase{"WavPcm32", "wav", {"-c:a", "pcm_s32le"}, 44100, 2, true},
        SourceCase{"WavFloat", "wav", {"-c:a", "pcm_f32le"}, 44100, 2, true},
        SourceCase{"WavSixChannels", "wav", {"-c:a", "pcm_s16le"}, 48000, 6, true},
        SourceCase{"WavThreeChannels", "wav", {"-c:a", "pcm_s16le"}, 32000, 3, true},
        SourceCase{"Flac", "flac", {}, 96000, 1, true},
        SourceCase{"FlacSixChannels", "flac", {}, 44100, 6, true},
        SourceCase{"Mp3", "mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 44100, 2, false},
        SourceCase{"Mp3Mono", "mp3", {"-c:a", "libmp3lame", "-q:a", "5"}, 22050, 1, false},
        SourceCase{"OggVorbis", "ogg", {"-c:a", "libvorbis"}, 44100, 2, false},
        SourceCase{"AdtsAac", "aac", {"-c:a", "aac"}, 44100, 2, false},
        SourceCase{"M4a", "m4a", {"-c:a", "aac"}, 48000, 2, false},
        SourceCase{"M4aSixChannels", "m4a", {"-c:a", "aac"}, 48000, 6, false},
        SourceCase{"Wma", "wma", {"-c:a", "wmav2"}, 44100, 2, false}),
    [](const ::testing::TestParamInfo<SourceCase>& test) { return std::string(test.param.name); });

TEST(DecodeStreamTest, UnreadableFilesGiveHandleZero) {
  QTemporaryDir dir;
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  };
  QByteArray noise(64 * 1024, '\0');
  // Fills the buffer with fixed arithmetic, so the noise is the same in every run.
  for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + (i >> 3) * 104729) & 0xFF);
  QByteArray truncated;
  {
    const QString full = dir.filePath("full.m4a");
    ASSERT_TRUE(test::MakeTone(full, 1.0, {"-c:a", "aac"}));
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Keeps only the first 200 bytes of a valid m4a file.
    truncated = file.read(200);
  }
  const QStringList paths = {
      dir.filePath("missing.mp3"),
      write("empty.wav", {}),
      write("empty.mp3", {}),
      write("text.wav", "this is not audio at all\n"),
      write("noise.ogg", noise),
      write("header-only.wav", QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16)),
      write("truncated.m4a", truncated),
      dir.path(),  // a folder
  };
  FfmpegAudioLibrary audio;
  // Every path, including a missing file and a folder, must yield handle 0.
  for (const QString& path : paths) EXPECT_EQ(audio.OpenStream(path), 0u) << path.toStdString();
}

// A file opened again is not probed for its format again, unless it has changed meanwhile: a
// file replaced by one of another kind at the same path still opens as what it now is.
TEST(DecodeStreamTest, AFileReplacedByAnotherKindOpensAsWhatItNowIs) {
  QTemporaryDir dir;
  const QString path = dir.filePath("song.audio");
  const QString other = dir.filePath("other.ogg");
  ASSERT_TRUE(test::MakeTone(dir.filePath("a.wav"), 1.0, {"-c:a", "pcm_s16le"}, 44100, 2));
  ASSERT_TRUE(test::MakeTone(other, 2.0, {"-c:a", "libvorbis", "-f", "ogg"}, 22050, 1));
  ASSERT_TRUE(QFile::rename(dir.filePath("a.wav"), path));
  FfmpegAudioLibrary audio;
  // Opens the file twice, so the second open goes through whatever the library kept from the
  // first. One second at 44100 Hz, stereo, 16-bit is 44100 × 2 × 2 bytes.
  for (int round = 0; round < 2; ++round) {
    const StreamHandle first = audio.OpenStream(path);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(audio.Length(first), 44100 * 2 * 2);
    audio.Free(first);
  }
  ASSERT_TRUE(QFile::remove(path));
  // The same path now holds a two-second mono Ogg file at 22050 Hz.
  ASSERT_TRUE(QFile::rename(other, path));
  const StreamHandle again = audio.OpenStream(path);
  ASSERT_NE(again, 0u);
  EXPECT_EQ(audio.SampleRate(again), 22050);
  EXPECT_EQ(audio.Channels(again), 1);
  // The expected length is 2 × 22050 × 2 = 88200 bytes, allowing 2%, which is 1764 bytes.
  EXPECT_NEAR(double(audio.Length(again)), 2 * 22050 * 2, 2 * 22050 * 2 * 0.02);
  audio.Free(again);
}

TEST(DecodeStreamTest, HandleZeroAndUnknownHandlesAreHarmless) {
  FfmpegAudioLibrary audio;
  char buffer[16];
  // Handle 0 and a handle that was never issued must both give empty answers, and StopEncoder must
  // report Ok for them.
  for (StreamHandle handle : {StreamHandle(0), StreamHandle(12345)}) {
    EXPECT_EQ(audio.Length(handle), 0);
    EXPECT_EQ(audio.Position(handle), 0);
    EXPECT_FALSE(audio.IsActive(handle));
    EXPECT_EQ(audio.Read(handle, buffer, sizeof buffer), 0);
    audio.Stop(handle);
    EXPECT_TRUE(audio.StopEncoder(handle).Ok);
    audio.Free(handle);
  }
}

TEST(DecodeStreamTest, StopEndsTheStream) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tone.flac");
  ASSERT_TRUE(test::MakeTone(path, 2.0));
  FfmpegAudioLibrary audio;
  const StreamHandle stream = audio.OpenStream(path);
  ASSERT_NE(stream, 0u);
  std::vector<char> buffer(kBlock);
  // A two-second tone is longer than one block, so the first read fills all 10000 bytes.
  EXPECT_EQ(audio.Read(stream, buffer.data(), kBlock), 10000);
  audio.Stop(stream);
  EXPECT_FALSE(audio.IsActive(stream));
  EXPECT_EQ(audio.Read(stream, buffer.data(), kBlock), 0);
  // After Stop, the position stays at the bytes already delivered.
  EXPECT_EQ(audio.Position(stream), 10000);
  audio.Free(stream);
}

TEST(DecodeStreamTest, ReadsWholeSampleFramesOnly) {
  QTemporaryDir dir;
  const QString path = dir.filePath("six.wav");
  ASSERT_TRUE(test::MakeTone(path, 0.5, {"-c:a", "pcm_s16le"}, 44100, 6));
  FfmpegAudioLibrary audio;
  const StreamHandle stream = audio.OpenStream(path);
  ASSERT_NE(stream, 0u);
  std::vector<char> buffer(kBlock);
  qint64 total = 0;
  while (audio.IsActive(stream)) {
    const qint64 got = audio.Read(stream, buffer.data(), kBlock);
    ASSERT_GT(got, 0);
    // Six 16-bit channels make a 12-byte frame. Each read must be a multiple of 12, so from the
    // 10000-byte buffer it is at most 9996 bytes.
    EXPECT_EQ(got % 12, 0);
    total += got;
    EXPECT_EQ(audio.Position(stream), total);
  }
  EXPECT_EQ(total, audio.Length(stream));
  audio.Free(stream);
}

TEST(DecodeStreamTest, ThousandsOfOpenFreeCyclesLeakNothing) {
  QTemporaryDir dir;
  const QString mp3 = dir.filePath("tone.mp3");
  const QString m4a = dir.filePath("tone.m4a");
  ASSERT_TRUE(test::MakeTone(mp3, 0.5, {"-c:a", "libmp3lame"}));
  ASSERT_TRUE(test::MakeTone(m4a, 0.5, {"-c:a", "aac"}));
  FfmpegAudioLibrary audio;
  std::vector<char> buffer(kBlock);
  auto cycle = [&](int count) {
    for (int i = 0; i < count; ++i) {
      // Alternates between the mp3 and m4a files. One read per cycle makes the decoder run, not
      // only open.
      const StreamHandle stream = audio.OpenStream(i % 2 ? mp3 : m4a);
      ASSERT_NE(stream, 0u);
      audio.Read(stream, buffer.data(), kBlock);
      audio.Free(stream);
    }
  };
  cycle(200);  // allocator pools and library tables settle first
  const long rssBefore = ProcStatusKb("VmRSS:");
  const int descriptorsBefore = OpenDescriptors();
  cycle(3000);
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
  // Allows at most 4096 kB of resident growth over the 3000 measured cycles.
  EXPECT_LT(ProcStatusKb("VmRSS:") - rssBefore, 4096) << "kB grown over 3000 cycles";
}

}  // namespace
}  // namespace vorlind
