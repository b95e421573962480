#pragma once

// Small fakes of the core's ports for unit tests of logic. Real paths are tested against the
// real backends in tests/integration.

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "backends/system/rename_no_replace.h"
#include "core/engine/converter.h"
#include "core/engine/job_state.h"
#include "core/engine/tag_transfer.h"
#include "core/ports.h"
#include "support/qt_print.h"

namespace vorlind::test {

// A stream of a fixed number of PCM bytes per path; the encoder "writes" what it is fed into
// its output file, so output sizes grow as the pump runs.
class FakeAudio : public AudioLibrary {
 public:
  QMap<QString, qint64> Lengths;  // path -> decoded bytes; absent paths fail to open
  bool FailStart = false;
  bool FailExit = false;
  int Opened = 0;
  int Freed = 0;
  QStringList StartedOutputs;

  StreamHandle OpenStream(const QString& path) override;
  qint64 Length(StreamHandle stream) override;
  qint64 Position(StreamHandle stream) override;
  bool IsActive(StreamHandle stream) override;
  qint64 Read(StreamHandle stream, char* buffer, qint64 size) override;
  void Stop(StreamHandle stream) override;
  void Free(StreamHandle stream) override;
  EncoderResult StartEncoder(StreamHandle stream, const EncoderCommand& command) override;
  EncoderResult StopEncoder(StreamHandle stream) override;
  void SetWaitHook(StreamHandle, EncoderWaitHook) override {}
  double BytesToSeconds(StreamHandle, qint64 bytes) override { return double(bytes) / 176400.0; }
  TCommonTagsData StreamTags(StreamHandle) override { return {}; }

 private:
  struct Stream {
    qint64 length = 0;
    qint64 position = 0;
    bool stopped = false;
    std::unique_ptr<QFile> output;
  };
  std::vector<std::unique_ptr<Stream>> streams_;
  Stream* Get(StreamHandle stream);
};

class FakeTags : public TagStore {
 public:
  QMap<QString, TCommonTagsData> Stored;
  TCommonTagsData Read(const QString& path) override { return Stored.value(path); }
  bool Write(const QString& path, const TCommonTagsData& tags) override {
    Stored[path] = tags;
    return true;
  }
};

class FakeProcesses : public ProcessControl {
 public:
  PriorityResult Result;
  QStringList Calls;
  QList<qint64> ProcessIds;
  PriorityResult SetProcessPriority(qint64 processId, const QString& exeName, int code) override {
    Calls << QStringLiteral("%1=%2").arg(exeName).arg(code);
    ProcessIds << processId;
    return Result;
  }
  void SetOwnPriority(int value) override { Calls << QStringLiteral("own=%1").arg(value); }
};

class FakeSystem : public SystemActions {
 public:
  QStringList Trashed;
  int Shutdowns = 0;
  bool MoveToTrash(const QString& path) override {
    Trashed << path;
    return QFile::remove(path);
  }
  bool Shutdown(QString*) override {
    ++Shutdowns;
    return true;
  }
  // The real step: what the core builds on it is tested on real files.
  int RenameNoReplace(const QString& from, const QString& to) override {
    return vorlind::RenameNoReplace(from, to);
  }
  bool Unnamed = true;  // false: as on a file system without unnamed files
  int OpenUnnamed(const QString& folder) override {
    return Unnamed ? vorlind::OpenUnnamed(folder) : -1;
  }
  int NameUnnamed(int fd, const QString& to) override { return vorlind::NameUnnamed(fd, to); }
  QMap<QString, QString> OpenCommands;  // extension as asked -> command
  QString OpenCommand(const QString& ext) override { return OpenCommands.value(ext); }
};

// Records everything a run shows; hooks let a test act between blocks.
class RecordingView : public RunView {
 public:
  QStringList Statuses;
  QStringList Messages;  // "title|text", or "title|text|icon" with WithIcons
  bool WithIcons = false;
  QStringList FileNames;
  std::vector<int> FilePercents;
  std::vector<int> OverallPercents;
  int Slider = 1;
  bool Shutdown = false;
  int Opened = 0;
  int Closed = 0;
  int EventRounds = 0;
  std::function<void()> OnEvents;

  void SetStatusText(const QString& text) override { Statuses << text; }
  void ShowMessage(const QString& text, const QString& title, MessageIcon icon) override {
    Messages << title + QLatin1Char('|') + text +
                    (WithIcons ? QStringLiteral("|%1").arg(static_cast<int>(icon)) : QString());
  }
  void OpenProgressWindow() override { ++Opened; }
  void CloseProgressWindow() override { ++Closed; }
  void SetProgressFileName(const QString& caption) override { FileNames << caption; }
  void SetFilePercent(int percent) override { FilePercents.push_back(percent); }
  void SetOverallPercent(int percent) override { OverallPercents.push_back(percent); }
  int PrioritySliderPosition() const override { return Slider; }
  bool ShutdownChecked() const override { return Shutdown; }
  void ProcessPendingEvents() override {
    ++EventRounds;
    if (OnEvents) OnEvents();
  }
};

// A converter over the fakes, with a source and an output folder in a temporary folder and
// plenty of free space.
struct FakeEngine {
  QTemporaryDir dir;
  QString src = dir.path() + "/src";
  QString out = dir.path() + "/out";
  TJobState job;
  FakeAudio audio;
  FakeTags store;
  TTagTransfer tags{store};
  FakeProcesses processes;
  FakeSystem system;
  RecordingView view;
  TConverter converter{job, {audio, tags, processes, system}, view, "/prog/", "vorlind"};

  FakeEngine() {
    job.DestinationDir = out;
    job.FreeSpaceProbe = [](const QString&) { return qint64{1} << 40; };
  }
};

}  // namespace vorlind::test
