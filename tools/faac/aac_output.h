#pragma once

#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace faac {

// AAC encoded with libavcodec's native encoder into raw ADTS or an MP4 container. The file is
// written under a hidden temporary name beside the output and renamed only when it is complete,
// so a failure never leaves a half file at the output path.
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
  ~AacOutput();  // removes the temporary file unless Finish succeeded
  AacOutput(const AacOutput&) = delete;
  AacOutput& operator=(const AacOutput&) = delete;

  bool Open(const Settings& settings, std::string* error);
  const std::string& TemporaryPath() const { return temporaryPath_; }
  int FrameSize() const;
  // A frame of FrameSize() planar float samples, to be filled before each Encode.
  AVFrame* Frame();
  // Encodes the first samples of Frame() (fewer than FrameSize() only for the last call).
  bool Encode(int samples, std::string* error);
  // Flushes the encoder, completes the container and renames the file to its output path.
  bool Finish(std::string* error);

 private:
  bool Send(const AVFrame* frame, std::string* error);
  void Close();

  std::string path_;
  std::string temporaryPath_;
  AVCodecContext* codec_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::int64_t nextPts_ = 0;
  bool done_ = false;
};

}  // namespace faac
