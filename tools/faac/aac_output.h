#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mp4_writer.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace faac {

// AAC encoded with libavcodec's native encoder into raw ADTS (through libavformat) or an MP4
// container (through Mp4Writer, whose memory stays flat however long the input), written
// progressively at the output path itself so that a caller can watch it grow. A failure removes
// the partial file; a complete one is never removed.
class AacOutput {
 public:
  struct Settings {
    std::string path;
    bool mp4 = false;
    bool indexFirst = false;  // MP4 with its index at the front (needs a seekable file)
    int rate = 44100;
    int channels = 2;
    std::int64_t bitrate = 128000;
  };

  AacOutput() = default;
  ~AacOutput();  // removes the file it wrote unless Finish succeeded
  AacOutput(const AacOutput&) = delete;
  AacOutput& operator=(const AacOutput&) = delete;

  // Creates (or empties) the file at settings.path and writes the container header.
  bool Open(const Settings& settings, std::string* error);
  // True once Open has created a regular file at the path, which is then this object's to remove
  // on failure. A device or pipe given as the output (/dev/full, a FIFO) is never removed.
  bool OwnsFile() const { return ownsFile_; }
  int FrameSize() const;
  // A frame of FrameSize() planar float samples, to be filled before each Encode.
  AVFrame* Frame();
  // Encodes the first samples of Frame() (fewer than FrameSize() only for the last call).
  bool Encode(int samples, std::string* error);
  // Flushes the encoder, completes the container (the MP4 index moves to the front in place when
  // asked) and closes the file, which is then complete and stays.
  bool Finish(std::string* error);

 private:
  bool OpenMp4(std::string* error);
  bool AllocateFrame(std::string* error);
  bool Send(const AVFrame* frame, std::string* error);
  // Writes out what is buffered once kFlushBytes have gathered, so that the file grows steadily
  // (libavformat's own file buffer, 256 KiB in FFmpeg 5, can hold a short file's whole length)
  // and a full disk stops the encoding at once. Returns the write error, if any.
  int FlushIfDue();
  void Close();

  std::string path_;
  bool indexFirst_ = false;
  std::unique_ptr<Mp4Writer> mp4_;  // set for MP4; ADTS goes through format_
  AVCodecContext* codec_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  static constexpr std::int64_t kFlushBytes = 32 * 1024;
  std::int64_t flushedAt_ = 0;
  std::int64_t nextPts_ = 0;
  bool ownsFile_ = false;
  bool done_ = false;
};

}  // namespace faac
