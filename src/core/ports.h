#pragma once

// The small interfaces the core calls. Backends and front ends implement them; the core never
// includes a backend or widget header. Threads are said with each interface.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>

namespace vorlind {

// A decode stream of the audio layer; 0 means that the open failed.
using StreamHandle = std::uint64_t;

// What the encoder feed is started with (built by BuildEncoderCommand).
struct EncoderCommand {
  QString Text;           // the command as the user would read it: for display, logs and tests
  QString Program;        // absolute path of the encoder program; empty for the WAV writer
  QStringList Arguments;  // the argument vector actually started (never through a shell)
  QString OutputPath;     // absolute path of the file the encoder writes
  quint32 Flags = 0;      // 0x40000: run an encoder program; 64: write a WAV file ourselves
  int MaxChannels = 0;    // the most channels the encoder takes (0: any); more are mixed down
  QList<int>
      SampleRates;  // the rates the encoder takes, ascending (empty: any); see EncoderRateFor
  // The deepest samples the encoder is fed: 16, or 24 for a lossless encoder, which then gets a
  // deeper source's own samples (cut to 24 bits) as long as it needs no resampling or downmix.
  int MaxBits = 16;
};

struct EncoderResult {
  bool Ok = true;
  bool StartFailed = false;  // the encoder program could not be started at all
  QString ErrorText;         // the tail of the encoder's standard error, or the reason
  qint64 ProcessId = 0;      // of a started encoder program; 0 when the library writes itself
};

// Runs while an encoder is slow to take audio or to finish, about ten times a second: the front
// end delivers its events there. Returns true when the run is cancelled: the wait then ends.
using EncoderWaitHook = std::function<bool()>;

// A picture embedded in a file, its bytes as they were found.
struct TCoverArt {
  QByteArray Data;
  QString MimeType;  // "image/jpeg", "image/png", ...
  bool IsEmpty() const { return Data.isEmpty(); }
  bool operator==(const TCoverArt&) const = default;
};

// The values carried besides the seven, by TagLib's property names. Only these are carried:
// encoder names and other notes about a file stay behind.
// clang-format off
inline constexpr std::array<const char*, 18> kExtraTagKeys = {
    "ALBUMARTIST", "DISCNUMBER", "DISCTOTAL", "TRACKTOTAL", "COMPOSER", "LYRICS", "BPM",
    "MUSICBRAINZ_TRACKID", "MUSICBRAINZ_ALBUMID", "MUSICBRAINZ_ARTISTID",
    "MUSICBRAINZ_ALBUMARTISTID", "MUSICBRAINZ_RELEASEGROUPID", "MUSICBRAINZ_RELEASETRACKID",
    "MUSICBRAINZ_WORKID",
    "REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN",
    "REPLAYGAIN_ALBUM_PEAK"};
// clang-format on

// The values carried from a source to its output, whole and in Unicode: the seven, the rest of
// the full set in Extra (keys from kExtraTagKeys, never with an empty list) and the front cover.
struct TCommonTagsData {
  QString Album;
  QString Artist;
  QString Comment;
  QString Genre;
  QString Title;
  QString Year;
  QString Track;
  QMap<QString, QStringList> Extra;
  TCoverArt Cover;
  bool operator==(const TCommonTagsData&) const = default;
};

// Decoding to interleaved signed 16-bit PCM at the source's rate and channels, and the encoder
// feed attached to a stream. Lengths, positions and BytesToSeconds are in those PCM bytes, even
// while a WAV or lossless output of a deeper source is attached and Read delivers its wider
// samples. Any
// thread may open a stream; each stream is then used by one thread at a time, several at once.
class AudioLibrary {
 public:
  virtual ~AudioLibrary() = default;
  virtual StreamHandle OpenStream(const QString& path) = 0;
  virtual qint64 Length(StreamHandle stream) = 0;
  virtual qint64 Position(StreamHandle stream) = 0;
  virtual bool IsActive(StreamHandle stream) = 0;
  // Reads the next block into buffer; returns the bytes delivered (0 at the end).
  virtual qint64 Read(StreamHandle stream, char* buffer, qint64 size) = 0;
  virtual void Stop(StreamHandle stream) = 0;
  virtual void Free(StreamHandle stream) = 0;  // Free(0) is harmless
  // Attaches an encoder: every block read afterwards goes to it.
  virtual EncoderResult StartEncoder(StreamHandle stream, const EncoderCommand& command) = 0;
  // Closes the encoder's input and waits for it; reports a failure exit status.
  virtual EncoderResult StopEncoder(StreamHandle stream) = 0;
  // What the stream's encoder, started after this, runs while it keeps the caller waiting.
  virtual void SetWaitHook(StreamHandle stream, EncoderWaitHook hook) = 0;
  // Seconds of audio in an open stream's decoded bytes (0 for an unknown handle).
  virtual double BytesToSeconds(StreamHandle stream, qint64 bytes) = 0;
  // The tags and the front cover the decoder finds in an open stream's file, as TagStore::Read
  // reads them; asked before the stream is read. Empty values for an unknown handle.
  virtual TCommonTagsData StreamTags(StreamHandle stream) = 0;
};

// Reads and writes tags. A file that cannot be analysed reads as empty values. Any thread, several
// files at once.
class TagStore {
 public:
  // Where the store looks for what it cannot read itself (tags of containers it does not know,
  // a picture where it does not look): the decoder that has the file open already.
  using Fallback = std::function<TCommonTagsData()>;

  virtual ~TagStore() = default;
  virtual TCommonTagsData Read(const QString& path) = 0;
  virtual TCommonTagsData ReadWith(const QString& path, const Fallback& fallback) {
    Q_UNUSED(fallback);
    return Read(path);
  }
  // The values without the cover, and without a second look elsewhere where the file's own
  // tags are empty: cheap enough for the thousands of files a fill sorts. Read, by default.
  virtual TCommonTagsData ReadValues(const QString& path) { return Read(path); }
  virtual bool Write(const QString& path, const TCommonTagsData& tags) = 0;
};

// Decodes cover images to scale them.
class CoverImages {
 public:
  virtual ~CoverImages() = default;
  // The cover scaled down to fit within maxPixels × maxPixels (aspect kept) and encoded again
  // (PNG stays PNG, anything else becomes JPEG); a cover that fits already, or that cannot be
  // decoded, comes back as it is.
  virtual TCoverArt FitWithin(const TCoverArt& cover, int maxPixels) = 0;
};

enum class MessageIcon { None, Information, Warning, Question, Error };

// What a run shows the user: the main window's status line and message boxes, and the
// progress window. Implemented by the GUI, the command-line front end and a recording fake, all
// called on their own thread; a run on another thread reaches them through TThreadedView.
class RunView {
 public:
  virtual ~RunView() = default;
  virtual void SetStatusText(const QString& text) = 0;
  virtual void ShowMessage(const QString& text, const QString& title, MessageIcon icon) = 0;

  virtual void OpenProgressWindow() = 0;
  virtual void CloseProgressWindow() = 0;
  virtual void SetProgressFileName(const QString& caption) = 0;
  virtual void SetFilePercent(int percent) = 0;     // GaugeCurrent, 0..100
  virtual void SetOverallPercent(int percent) = 0;  // GaugeCommon, 0..100
  virtual int PrioritySliderPosition() const = 0;   // 0 Idle, 1 Normal, 2 High
  virtual bool ShutdownChecked() const = 0;

  // Lets the front end deliver pending events between two blocks of audio.
  virtual void ProcessPendingEvents() = 0;
};

// The outcome of a priority change over every matching process.
struct PriorityResult {
  enum class Status { Ok, NotFound, Failed };
  Status State = Status::Ok;
  int ErrorCode = 0;  // errno of the refused change
  QString ErrorText;  // strerror of it
};

// Process priority: codes 1 Idle, 2 Normal, 3 High (slider position + 1). Any thread.
class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // The process processId, if it is still one of the current user's and its executable's file
  // name, trimmed and upper-cased, equals exeName trimmed and upper-cased, gets the priority of
  // code. Only that process: never another program's process of the same name.
  virtual PriorityResult SetProcessPriority(qint64 processId, const QString& exeName, int code) = 0;
  // The program's own process: -1 Idle, 0 Normal, 1 High (slider position - 1).
  virtual void SetOwnPriority(int value) = 0;
};

// What the core asks of the operating system and the desktop session. Any thread.
class SystemActions {
 public:
  virtual ~SystemActions() = default;
  // Moves a file to the desktop's trash where one exists, else removes it.
  virtual bool MoveToTrash(const QString& path) = 0;
  // Powers the machine off (or runs the injected harmless command in tests).
  virtual bool Shutdown(QString* error) = 0;
  // Renames the entry from to to in one step that never replaces an entry at to (a dangling
  // link included) and never follows a link. 0 when done, else the errno: EEXIST for a taken
  // name, EINVAL or ENOSYS where the file system cannot refuse a taken name in the same step.
  virtual int RenameNoReplace(const QString& from, const QString& to) = 0;
  // A new file without a name in folder, open for writing, so that nothing half-written ever
  // shows: its descriptor, or -1 where the file system has no such files (the caller writes a
  // named work file then). NameUnnamed gives it the name to in one step that never replaces an
  // entry at to; 0 when done, else the errno (EEXIST for a taken name).
  virtual int OpenUnnamed(const QString& folder) {
    Q_UNUSED(folder);
    return -1;
  }
  virtual int NameUnnamed(int fd, const QString& to) {
    Q_UNUSED(fd);
    Q_UNUSED(to);
    return ENOSYS;
  }
  // The command line of the desktop's default application for files with the extension ext
  // (dot included); empty when none is registered and for programs and scripts (".exe" in any
  // case). Callable from any thread.
  virtual QString OpenCommand(const QString& ext) = 0;
};

}  // namespace vorlind
