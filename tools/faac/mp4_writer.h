#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace faac {

// Writes AAC packets into an MP4 (.m4a) file as libavformat's "ipod" muxer lays it out: ftyp,
// then the data as it comes, then the index (moov), moved in front of the data on request.
// libavformat keeps about 72 bytes per packet until the end (10 MB for an hour); this keeps 2,
// plus one offset per chunk of kSamplesPerChunk packets, so memory stays flat.
class Mp4Writer {
 public:
  struct Track {
    int rate = 44100;
    int channels = 2;
    std::vector<std::uint8_t> config;  // the AudioSpecificConfig (the encoder's extradata)
    int priming = 0;                   // samples at the start that the decoder drops
  };

  Mp4Writer() = default;
  ~Mp4Writer();
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;

  // Creates (or empties) the file and writes the file type and the data box's header.
  bool Open(const std::string& path, const Track& track, std::string* error);
  // The descriptor of the open file, -1 before Open.
  int Descriptor() const { return fd_; }
  // Appends one packet of duration samples.
  bool Write(const std::uint8_t* data, int size, std::int64_t duration, std::string* error);
  // Completes the data box, writes the index (in front of the data with indexFirst) and closes.
  bool Finish(bool indexFirst, std::string* error);

  static constexpr std::uint32_t kSamplesPerChunk = 64;

 private:
  bool Flush(std::string* error);
  bool Fail(const std::string& what, std::string* error);
  std::vector<std::uint8_t> Movie(std::uint64_t shift, bool wideOffsets) const;
  bool ShiftData(std::uint64_t from, std::uint64_t end, std::uint64_t by, std::string* error);
  bool WriteAt(std::uint64_t offset, const std::vector<std::uint8_t>& bytes, std::string* error);

  std::string path_;
  int fd_ = -1;
  Track track_;
  std::vector<std::uint8_t> buffer_;  // written data not yet handed to the system
  std::uint64_t written_ = 0;         // file offset at the end of buffer_
  std::uint64_t dataBox_ = 0;         // offset of the 'free' + 'mdat' headers
  std::vector<std::uint16_t> sizes_;  // an AAC packet holds at most 6144 bytes
  std::vector<std::uint64_t> chunks_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> durations_;  // runs of (count, duration)
  std::uint64_t totalDuration_ = 0;
  std::uint64_t totalBytes_ = 0;
  std::uint32_t largest_ = 0;
  // The highest bitrate over any second, measured a second at a time.
  std::uint64_t windowBytes_ = 0;
  std::uint64_t windowDuration_ = 0;
  std::uint64_t peakBitrate_ = 0;
};

}  // namespace faac
