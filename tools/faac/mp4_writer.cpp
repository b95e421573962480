/*
 * Writes an AAC track into an MP4 file as it arrives. Open writes the file type box and a
 * placeholder data box header. Write then appends packets through a buffer flushed every 32 KiB,
 * recording each packet's size, a file offset every kSamplesPerChunk packets, runs of durations
 * and bitrate figures. Finish patches the data box size and builds the index from those records
 * with Movie. It either appends the index or shifts the data forward to put the index right after
 * the file type box. The calls must come in the order Open, any number of Write, then one Finish.
 */
#include "mp4_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace faac {

namespace {

constexpr std::size_t kBufferBytes = 32 * 1024;  // written out at once: the file grows steadily
// ShiftData moves the data in blocks of at most 1 MiB, so its memory stays bounded however large
// the file is.
constexpr std::size_t kShiftBytes = 1 << 20;
// The movie, track and edit durations are in milliseconds, while the media header counts samples
// at the track's rate.
constexpr std::uint32_t kMovieTimescale = 1000;

// Big-endian boxes, each closed with its size once its content is known.
class Boxes {
 public:
  void U8(std::uint32_t v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
  void U16(std::uint32_t v) {
    U8(v >> 8);
    U8(v);
  }
  void U24(std::uint32_t v) {
    U8(v >> 16);
    U16(v & 0xFFFF);
  }
  void U32(std::uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v >> 32));
    U32(static_cast<std::uint32_t>(v));
  }
  void Zeros(int n) { bytes.insert(bytes.end(), static_cast<std::size_t>(n), 0); }
  void Text(const char* text, bool terminated = false) {
    bytes.insert(bytes.end(), text, text + std::strlen(text) + (terminated ? 1 : 0));
  }
  // Pushes the offset of a zero size placeholder, which the matching Close patches. Boxes nest
  // last in, first out, so each Close ends the most recent Open.
  void Open(const char* type) {
    open_.push_back(bytes.size());
    U32(0);
    Text(type);
  }
  void Full(const char* type, std::uint32_t version, std::uint32_t flags = 0) {
    Open(type);
    U8(version);
    U24(flags);
  }
  // The size counts from the box's own first byte, header included. For example, Full("smhd", 0)
  // followed by U32(0) closes at 4 + 4 + 1 + 3 + 4 = 16.
  void Close() {
    const std::size_t start = open_.back();
    open_.pop_back();
    const auto size = static_cast<std::uint32_t>(bytes.size() - start);
    for (int i = 0; i < 4; ++i)
      bytes[start + static_cast<std::size_t>(i)] = std::uint8_t(size >> (24 - 8 * i));
  }
  // An MPEG-4 descriptor: its tag and a four-byte length, as libavformat writes it.
  void Descriptor(std::uint32_t tag, std::uint32_t length) {
    U8(tag);
    // The length goes out as four 7-bit groups with the continuation bit on the first three. A
    // length of 37 becomes 80 80 80 25, which limits a length to 2^28 - 1.
    for (int shift = 21; shift > 0; shift -= 7) U8(((length >> shift) & 0x7F) | 0x80);
    U8(length & 0x7F);
  }
  void Matrix() {
    for (std::uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) U32(v);
  }

  std::vector<std::uint8_t> bytes;

 private:
  std::vector<std::size_t> open_;
};

// Saturates at 0xFFFFFFFF instead of wrapping, for the 32-bit duration and bitrate fields.
std::uint32_t Clamp32(std::uint64_t v) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

Mp4Writer::~Mp4Writer() {
  if (fd_ >= 0) ::close(fd_);
}

bool Mp4Writer::Fail(const std::string& what, std::string* error) {
  *error = what + " " + path_ + ": " + std::strerror(errno);
  return false;
}

bool Mp4Writer::Open(const std::string& path, const Track& track, std::string* error) {
  path_ = path;
  track_ = track;
  // O_TRUNC empties an existing file. The 0666 mode is reduced by the process umask.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return Fail("cannot write", error);
  Boxes head;
  head.Open("ftyp");
  head.Text("M4A ");
  head.U32(0x200);
  head.Text("M4A isomiso2");
  head.Close();
  // Room to widen the data box's size to 64 bits should it pass 4 GiB.
  dataBox_ = head.bytes.size();
  // The 8-byte 'free' box is followed by an 'mdat' header whose size of 0 Finish later patches.
  head.U32(8);
  head.Text("free");
  head.U32(0);
  head.Text("mdat");
  buffer_ = std::move(head.bytes);
  // Counting the header bytes makes every chunk offset that Write records an absolute file
  // position. With the 28-byte ftyp, the first packet lands at 28 + 8 + 8 = 44.
  written_ = buffer_.size();
  return Flush(error);
}

bool Mp4Writer::Flush(std::string* error) {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Partial writes continue from where they stopped, and EINTR retries. The buffer is cleared
    // only after every byte has gone out.
    if (n <= 0) return Fail("cannot write", error);
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool Mp4Writer::Write(const std::uint8_t* data, int size, std::int64_t duration,
                      std::string* error) {
  // sizes_ keeps each size in 16 bits, so a larger packet is refused with EINVAL instead of being
  // truncated.
  if (size < 0 || size > std::numeric_limits<std::uint16_t>::max()) {
    errno = EINVAL;
    return Fail("cannot write a packet this large to", error);
  }
  // A new chunk starts at packets 0, 64, 128 and so on. Its offset is written_ before the append,
  // which is exactly where that packet lands.
  if (sizes_.size() % kSamplesPerChunk == 0) chunks_.push_back(written_);
  sizes_.push_back(static_cast<std::uint16_t>(size));
  buffer_.insert(buffer_.end(), data, data + size);
  written_ += static_cast<std::uint64_t>(size);

  // A missing or non-positive duration counts as 1024 samples.
  const auto samples = static_cast<std::uint32_t>(duration > 0 ? duration : 1024);
  // Equal consecutive durations extend the last run. For example, 1000 packets of 1024 followed by
  // one of 512 give two runs, (1000, 1024) and (1, 512).
  if (!durations_.empty() && durations_.back().second == samples)
    ++durations_.back().first;
  else
    durations_.emplace_back(1, samples);
  totalDuration_ += samples;
  totalBytes_ += static_cast<std::uint64_t>(size);
  largest_ = std::max(largest_, static_cast<std::uint32_t>(size));
  windowBytes_ += static_cast<std::uint64_t>(size);
  windowDuration_ += samples;
  // A window closes once it covers at least a second of samples. For example, 44 packets of 1024
  // samples total 45056 ≥ 44100, and if they hold 20000 bytes the window's rate is 20000 * 8 *
  // 44100 / 45056 = 156605 bit/s. A partial window at the end is never measured, but Movie raises
  // the peak to at least the average.
  if (windowDuration_ >= static_cast<std::uint64_t>(track_.rate)) {
    peakBitrate_ =
        std::max(peakBitrate_, windowBytes_ * 8 * std::uint64_t(track_.rate) / windowDuration_);
    windowBytes_ = windowDuration_ = 0;
  }
  return buffer_.size() < kBufferBytes || Flush(error);
}

// shift is added to every chunk offset for the case where the index moves in front of the data.
// wideOffsets chooses 64-bit co64 entries over 32-bit stco entries.
std::vector<std::uint8_t> Mp4Writer::Movie(std::uint64_t shift, bool wideOffsets) const {
  const auto rate = static_cast<std::uint32_t>(track_.rate);
  const std::uint64_t priming = static_cast<std::uint64_t>(std::max(track_.priming, 0));
  const std::uint64_t shown = totalDuration_ > priming ? totalDuration_ - priming : 0;
  // Rounds to the nearest millisecond. For example, 441000 shown samples at 44100 Hz give
  // (441000000 + 22050) / 44100 = 10000.
  const std::uint32_t movieDuration = Clamp32((shown * kMovieTimescale + rate / 2) / rate);
  // With no packets the average is 0, which avoids a division by zero.
  const std::uint64_t average = totalDuration_ ? totalBytes_ * 8 * rate / totalDuration_ : 0;
  const std::uint64_t peak = std::max(peakBitrate_, average);

  Boxes b;
  b.Open("moov");
  b.Full("mvhd", 0);
  b.U32(0);  // created
  b.U32(0);  // modified
  b.U32(kMovieTimescale);
  b.U32(movieDuration);
  b.U32(0x10000);  // rate 1.0
  b.U16(0x100);    // volume 1.0
  b.Zeros(10);
  b.Matrix();
  b.Zeros(24);
  b.U32(2);  // next track
  b.Close();

  b.Open("trak");
  b.Full("tkhd", 0, 3);  // enabled, in the movie
  b.U32(0);
  b.U32(0);
  b.U32(1);  // track 1
  b.U32(0);
  b.U32(movieDuration);
  b.Zeros(8);
  b.U16(0);      // layer
  b.U16(1);      // alternate group
  b.U16(0x100);  // volume
  b.U16(0);
  b.Matrix();
  b.U32(0);  // width
  b.U32(0);  // height
  b.Close();
  // The edit list hides the encoder's priming samples: decoders start where the source did.
  b.Open("edts");
  b.Full("elst", 0);
  b.U32(1);
  b.U32(movieDuration);
  // The edit starts priming samples into the media, counted at the track's rate.
  b.U32(static_cast<std::uint32_t>(priming));
  b.U32(0x10000);
  b.Close();
  b.Close();

  b.Open("mdia");
  // Version 1 carries a 64-bit duration. At 44100 Hz, 2^32 samples is about 27 hours.
  const bool longMedia = totalDuration_ > std::numeric_limits<std::uint32_t>::max();
  b.Full("mdhd", longMedia ? 1 : 0);
  if (longMedia) {
    b.U64(0);
    b.U64(0);
    b.U32(rate);
    b.U64(totalDuration_);
  } else {
    b.U32(0);
    b.U32(0);
    b.U32(rate);
    b.U32(static_cast<std::uint32_t>(totalDuration_));
  }
  b.U16(0x55C4);  // language "und"
  b.U16(0);
  b.Close();
  b.Full("hdlr", 0);
  b.U32(0);
  b.Text("soun");
  b.Zeros(12);
  b.Text("SoundHandler", true);
  b.Close();

  b.Open("minf");
  b.Full("smhd", 0);
  b.U32(0);
  b.Close();
  b.Open("dinf");
  b.Full("dref", 0);
  b.U32(1);
  b.Full("url ", 0, 1);  // the data is in this file
  b.Close();
  b.Close();
  b.Close();

  b.Open("stbl");
  b.Full("stsd", 0);
  b.U32(1);
  b.Open("mp4a");
  b.Zeros(6);
  b.U16(1);  // data reference
  b.Zeros(8);
  b.U16(static_cast<std::uint32_t>(track_.channels));
  b.U16(16);
  b.U32(0);
  // This is a 16.16 field whose upper half holds the rate, so a rate above 65535 is written as 0.
  b.U16(rate <= 0xFFFF ? rate : 0);
  b.U16(0);
  const auto configSize = static_cast<std::uint32_t>(track_.config.size());
  b.Full("esds", 0);
  // The length adds the ES id and flags (3 bytes), a 5-byte header and 13 fixed bytes for the
  // decoder config, another 5-byte header plus the config, and a 5-byte header plus 1 byte for the
  // last descriptor.
  b.Descriptor(0x03, 3 + 5 + 13 + 5 + configSize + 5 + 1);
  b.U16(1);  // ES id
  b.U8(0);
  b.Descriptor(0x04, 13 + 5 + configSize);
  b.U8(0x40);  // MPEG-4 audio
  b.U8(0x15);  // an audio stream
  b.U24(largest_);
  b.U32(Clamp32(peak));
  b.U32(Clamp32(average));
  b.Descriptor(0x05, configSize);
  b.bytes.insert(b.bytes.end(), track_.config.begin(), track_.config.end());
  b.Descriptor(0x06, 1);
  b.U8(0x02);
  b.Close();
  b.Close();
  b.Close();

  b.Full("stts", 0);
  b.U32(static_cast<std::uint32_t>(durations_.size()));
  for (const auto& [count, duration] : durations_) {
    b.U32(count);
    b.U32(duration);
  }
  b.Close();

  const auto samples = static_cast<std::uint32_t>(sizes_.size());
  const auto chunks = static_cast<std::uint32_t>(chunks_.size());
  // last is the number of packets in the final chunk. For example, 130 packets make 3 chunks with
  // last = 2, so stsc lists (1, 64, 1) and (3, 2, 1). With 128 packets there is one entry, and
  // with none there are no entries.
  const std::uint32_t last = samples - (chunks ? (chunks - 1) * kSamplesPerChunk : 0);
  b.Full("stsc", 0);
  b.U32(chunks > 1 && last != kSamplesPerChunk ? 2 : (chunks ? 1 : 0));
  if (chunks) {
    b.U32(1);
    b.U32(chunks > 1 ? kSamplesPerChunk : last);
    b.U32(1);
    if (chunks > 1 && last != kSamplesPerChunk) {
      b.U32(chunks);
      b.U32(last);
      b.U32(1);
    }
  }
  b.Close();
  b.Full("stsz", 0);
  // A sample size of 0 means each packet's size follows in the table.
  b.U32(0);
  b.U32(samples);
  for (std::uint16_t size : sizes_) b.U32(size);
  b.Close();
  b.Full(wideOffsets ? "co64" : "stco", 0);
  b.U32(chunks);
  for (std::uint64_t offset : chunks_) {
    if (wideOffsets)
      b.U64(offset + shift);
    else
      b.U32(static_cast<std::uint32_t>(offset + shift));
  }
  b.Close();
  // Every packet needs the one before it to decode whole (AAC's overlapping windows).
  b.Full("sgpd", 1);
  b.Text("roll");
  b.U32(2);
  b.U32(1);
  b.U16(0xFFFF);
  b.Close();
  // Puts every packet into the single roll group above, whose distance 0xFFFF reads as -1 in a
  // signed 16-bit field.
  b.Full("sbgp", 0);
  b.Text("roll");
  b.U32(1);
  b.U32(samples);
  b.U32(1);
  b.Close();
  b.Close();  // stbl
  b.Close();  // minf
  b.Close();  // mdia
  b.Close();  // trak
  b.Close();  // moov
  return std::move(b.bytes);
}

// pwrite leaves the file position alone, so patching earlier bytes does not disturb later appends.
bool Mp4Writer::WriteAt(std::uint64_t offset, const std::vector<std::uint8_t>& bytes,
                        std::string* error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail("cannot complete", error);
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool Mp4Writer::ShiftData(std::uint64_t from, std::uint64_t end, std::uint64_t by,
                          std::string* error) {
  // From the end backwards, so that nothing is overwritten before it has moved.
  std::vector<std::uint8_t> block;
  for (std::uint64_t stop = end; stop > from;) {
    const std::uint64_t start = stop - std::min<std::uint64_t>(kShiftBytes, stop - from);
    block.resize(static_cast<std::size_t>(stop - start));
    std::size_t done = 0;
    while (done < block.size()) {
      const ssize_t n =
          ::pread(fd_, block.data() + done, block.size() - done, static_cast<off_t>(start + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // pread returns 0 at the end of the file. Setting EIO gives that short read a meaningful
        // message.
        if (n == 0) errno = EIO;
        return Fail("cannot complete", error);
      }
      done += static_cast<std::size_t>(n);
    }
    if (!WriteAt(start + by, block, error)) return false;
    stop = start;
  }
  return true;
}

bool Mp4Writer::Finish(bool indexFirst, std::string* error) {
  if (!Flush(error)) return false;
  const std::uint64_t end = written_;
  // This is the size of the mdat box, header included. For example, 1000 bytes of packets after
  // offset 44 give end = 1044 and 1044 - 36 = 1008.
  const std::uint64_t dataSize = end - (dataBox_ + 8);
  Boxes header;
  if (dataSize > std::numeric_limits<std::uint32_t>::max()) {
    header.U32(1);  // 'free' becomes the 64-bit size of 'mdat'
    header.Text("mdat");
    // In the 64-bit form the header spans all 16 bytes from dataBox_: a size of 1, the type, then
    // the real size.
    header.U64(end - dataBox_);
  } else {
    header.U32(8);
    header.Text("free");
    header.U32(static_cast<std::uint32_t>(dataSize));
    header.Text("mdat");
  }
  if (!WriteAt(dataBox_, header.bytes, error)) return false;

  // This overestimates the largest chunk offset once the index is in front. If the estimate
  // exceeds 32 bits, co64 is used.
  const std::uint64_t room = end + 2 * Movie(0, true).size();
  const bool wide = room > std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint8_t> movie = Movie(0, wide);
  if (indexFirst) {
    const std::uint64_t by = movie.size();
    // The index's length does not depend on shift once wide is fixed. Rebuilding it with by
    // therefore keeps it exactly by bytes long.
    movie = Movie(by, wide);
    // The data moves first and the index then fills the gap after ftyp. In the other order the
    // index would overwrite data that had not yet moved.
    if (!ShiftData(dataBox_, end, by, error) || !WriteAt(dataBox_, movie, error)) return false;
  } else if (!WriteAt(end, movie, error)) {
    return false;
  }
  // fd_ becomes -1 before close, so the destructor never closes the descriptor a second time, even
  // when close fails.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return Fail("cannot write", error);
  return true;
}

}  // namespace faac
