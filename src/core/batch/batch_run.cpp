/*
 * Drives one batch from start to end. Start checks the inputs and the destination, resets the job
 * and returns the folders to scan; the scanner reports each file through FileFound and then calls
 * Ready, which chooses between copying and converting and always finishes in End. Copying plans a
 * size-limited fill and copies it, optionally into numbered subfolders. Converting either works
 * through every found file in order or fills a byte budget in random order, one file at a time or
 * in several slots on their own threads. Each result is tallied by Count into the summary, and
 * no-repeat fills save their history to the destination.
 */
#include "core/batch/batch_run.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/batch/file_info.h"
#include "core/batch/file_types.h"
#include "core/files/file_safety.h"
#include "core/files/safe_names.h"

namespace vorlind {
namespace {

const QString kPlease = QStringLiteral("Please");
const QString kErrorTitle = QStringLiteral("Error!");
constexpr qint64 kMegabyte = 1048576;
constexpr int kFewFiles = 10;
// Appended to each file name before it becomes the progress caption.
const QString kSevenBlanks = QStringLiteral("       ");

bool IsFolder(const QString& path) { return QFileInfo(path).isDir(); }

// The path is a folder, or its nearest existing ancestor is one (so it can be created).
bool IsOrCanBecomeFolder(const QString& path) {
  const QString probe = NearestExistingPath(path);
  // An empty probe means no part of the path exists, so it cannot become a folder.
  return !probe.isEmpty() && QFileInfo(probe).isDir();
}

// What one of several conversions at once shows: messages and questions go to the run's view;
// its gauge is kept for the run to show when its file is the oldest one going.
class SlotView : public RunView {
 public:
  // Holds a reference to the run's view, so that view must outlive the slot.
  explicit SlotView(RunView& run) : run_(run) {}
  int FilePercent() const { return filePercent_; }

  void SetStatusText(const QString&) override {}
  void ShowMessage(const QString& text, const QString& title, MessageIcon icon) override {
    run_.ShowMessage(text, title, icon);
  }
  void OpenProgressWindow() override {}
  void CloseProgressWindow() override {}
  void SetProgressFileName(const QString&) override {}
  // Written by the slot's converter thread and read on the run's thread in ShowProgressOf, hence
  // the atomic.
  void SetFilePercent(int percent) override { filePercent_ = percent; }
  void SetOverallPercent(int) override {}
  int PrioritySliderPosition() const override { return run_.PrioritySliderPosition(); }
  bool ShutdownChecked() const override { return run_.ShutdownChecked(); }
  void ProcessPendingEvents() override {}

 private:
  RunView& run_;
  std::atomic<int> filePercent_ = 0;
};

// "3/12" and "3" are track 3.
int TrackNumber(const QString& text) {
  // With no slash, indexOf gives -1 and left(-1) keeps the whole text; "3/12" keeps "3". Text that
  // is not a number gives 0.
  return text.left(text.indexOf(QLatin1Char('/'))).trimmed().toInt();
}

}  // namespace

struct TBatchRun::Slot {
  // Tags and View are declared before Converter, so both exist when the sibling converter is built
  // from them. The stop flag lets the run halt just this slot once the budget is full.
  Slot(TConverter& primary, TTagTransfer& tags, RunView& view)
      : Tags(tags), View(view), Converter(primary.Sibling(Tags, View)) {
    Converter->SetStopFlag(&Stop);
  }
  TTagTransfer Tags;
  SlotView View;
  std::unique_ptr<TConverter> Converter;
  std::atomic<bool> Stop = false;
  std::unique_ptr<QThread> Thread;
  QString Source;
  TConversionFill::Pick Pick;
  qint64 Admitted = 0;  // the size of the finished output, when it reached the admission
  // The hand-out position, used by End to list results in the order they were handed out.
  qsizetype Order = 0;
  TOutputName Name;
  bool Busy = false;
  bool Done = false;  // guarded by the run's mutex
  TConvertResult Result = TConvertResult::Cancelled;
};

QString OrderedStatusText(qsizetype total, qsizetype done) {
  // The padding and wording match the counter pattern the command-line view parses, for example "
  // Files to convert: 12   Files converted: 3".
  return QStringLiteral("   Files to convert: %1   Files converted: %2").arg(total).arg(done);
}

TBatchRun::TBatchRun(TJobState& job, TConverter& converter, AudioLibrary& audio,
                     SystemActions& system, RunView& view, CopyFunction copy)
    : job_(job),
      converter_(converter),
      audio_(audio),
      system_(system),
      view_(view),
      copy_(std::move(copy)) {}

std::optional<TScanRequest> TBatchRun::Start(const TBatchInputs& inputs) {
  // Reset before any check, so a start that fails leaves no totals or cancel flag from an earlier
  // run.
  job_.Cancelled = false;
  job_.Encoders.Clear();
  job_.OutputTotal = 0;
  job_.OverallPercent = 0;
  if (inputs.SourceEntries.isEmpty()) {
    view_.ShowMessage(QStringLiteral("Specify source folder with music!"), kPlease,
                      MessageIcon::Warning);
    return std::nullopt;
  }
  job_.DestinationDir = inputs.DestinationText;
  if (job_.DestinationDir.isEmpty() ||
      job_.DestinationDir.trimmed() == QStringLiteral("Select folder.")) {
    view_.ShowMessage(QStringLiteral("Select destination folder!"), kPlease, MessageIcon::Warning);
    return std::nullopt;
  }
  // A destination under a plain file can never be created: say so rather than blame the space.
  if (!IsOrCanBecomeFolder(job_.DestinationDir)) {
    view_.ShowMessage(QStringLiteral("The destination is not a folder: ") + job_.DestinationDir,
                      kErrorTitle, MessageIcon::Error);
    return std::nullopt;
  }
  // A read-only or forbidden destination says so, whatever space it reports.
  const QString writeProblem = WriteProblem(job_.DestinationDir);
  if (!writeProblem.isEmpty()) {
    view_.ShowMessage(CantWriteText(job_.DestinationDir, writeProblem), kErrorTitle,
                      MessageIcon::Error);
    return std::nullopt;
  }
  if (inputs.Options.Shuffle) {
    if (inputs.Options.SizeText.isEmpty()) {
      view_.ShowMessage(QStringLiteral("Specify required output size!"), kPlease,
                        MessageIcon::Question);
      return std::nullopt;
    }
    job_.UpdateFreeSpace();
    bool ok = false;
    // toInt rejects text such as "7.5" or "abc" and sets ok to false.
    const qint32 megabytes = inputs.Options.SizeText.toInt(&ok);
    if (!ok) {
      view_.ShowMessage(
          QStringLiteral("'%1' is not a valid whole number.").arg(inputs.Options.SizeText),
          kErrorTitle, MessageIcon::Error);
      return std::nullopt;
    }
    // Widened to 64 bits before multiplying: "700" gives 700 * 1048576 = 734003200 bytes without
    // overflowing 32 bits.
    job_.TargetTotal = qint64{megabytes} * kMegabyte;
    if (job_.FreeSpace < job_.TargetTotal) {
      view_.ShowMessage(QStringLiteral("Not enough free space on target drive!"), kErrorTitle,
                        MessageIcon::Error);
      return std::nullopt;
    }
  }

  inputs_ = inputs;
  summary_ = Summary();
  scanFolder_.clear();
  foundRoots_.clear();
  done_.clear();
  counted_ = 0;
  nameRules_ = NameRulesFor(job_.DestinationDir, inputs.Options.SafeNames);
  // BeginRun comes before the name rules are set, and both happen before any file is handed to the
  // converter.
  converter_.BeginRun();
  converter_.SetNameRules(nameRules_);
  // An empty list, as opposed to none, marks a run as started; Ready returns early without it.
  job_.FoundFiles = QStringList();
  job_.FoundSizes = QStringList();

  TScanRequest request;
  for (const QString& entry : inputs.SourceEntries) {
    // Only folders are scanned; plain-file entries are added in Ready after the scan.
    if (IsFolder(entry)) request.Paths << entry;
  }
  // Explicit patterns take precedence over the file-type choice.
  request.Filters = inputs.Options.FilePatterns.isEmpty()
                        ? FileTypePatterns(inputs.Options.FileTypesIndex)
                        : inputs.Options.FilePatterns;
  request.SubDirs = true;
  return request;
}

void TBatchRun::FileFound(const QString& path, const QString& root) {
  foundRoots_ << root;
  // The status line names the folder: said again only when the folder changes.
  const QStringView folder = QStringView(path).left(path.lastIndexOf(QLatin1Char('/')) + 1);
  if (folder != scanFolder_) {
    scanFolder_ = folder.toString();
    view_.SetStatusText(ScanningFolderText(path));
  }
  // The size is read when a fill first needs it: a copy fill takes a few thousand of a
  // hundred thousand files found, and conversions read none.
  AppendFoundPath(job_, path);
}

TFillTags TBatchRun::ReadFillTags(const QString& path) {
  const TCommonTagsData tags = converter_.Tags().Backend().ReadValues(path);
  return {tags.Artist, tags.Album, TrackNumber(tags.Track)};
}

double TBatchRun::SecondsOf(const QString& path) {
  const StreamHandle stream = audio_.OpenStream(path);
  // A zero handle means the file could not be opened, and the file then counts as zero seconds
  // long.
  if (stream == 0) return 0;
  const double seconds = audio_.BytesToSeconds(stream, audio_.Length(stream));
  audio_.Free(stream);
  return seconds;
}

TFillPlan TBatchRun::MakePlan() {
  const TRunOptions& options = inputs_.Options;
  TFillPlan::Inputs plan;
  plan.Files = *job_.FoundFiles;
  plan.Sizes.reserve(size_t(plan.Files.size()));
  for (const QString& size : *job_.FoundSizes)
    plan.Sizes.push_back(size.isEmpty() ? -1 : size.toLongLong());
  plan.Measure = MeasuredSize;
  plan.Spread = options.Spread;
  plan.WholeAlbums = options.WholeAlbums;
  if (options.Spread || options.WholeAlbums)
    plan.Tags = [this](const QString& path) { return ReadFillTags(path); };
  // Earlier placements are loaded only for no-repeat fills, so the plan can avoid them.
  if (options.NoRepeats) plan.PlacedBefore = fill_history::Load(job_.DestinationDir);
  return TFillPlan(std::move(plan), random_);
}

void TBatchRun::SaveHistory(const TFillPlan& plan, const std::vector<qsizetype>& placed) {
  // A dry run placed nothing.
  if (!inputs_.Options.NoRepeats || inputs_.Options.DryRun || placed.empty()) return;
  QString error;
  if (!fill_history::Save(job_.DestinationDir, plan.HistoryAfter(placed), &error)) {
    view_.ShowMessage(QStringLiteral("Can't save the fill's history: ") + error, kErrorTitle,
                      MessageIcon::Warning);
  }
}

CopyResult TBatchRun::CopyInFolders(const QStringList& picked) {
  const int perFolder = inputs_.Options.MaxPerFolder;
  // With no per-folder limit everything goes straight into the destination. With a limit of 100
  // and 250 picks, parts 0..99, 100..199 and 200..249 each get a subfolder named from their first
  // index. No further part starts once one is cancelled.
  if (perFolder <= 0) return CopyPicked(picked, job_.DestinationDir);
  CopyResult all;
  for (qsizetype first = 0; first < picked.size() && !all.Cancelled; first += perFolder) {
    const CopyResult part =
        CopyPicked(picked.mid(first, perFolder),
                   job_.DestinationDir + QLatin1Char('/') + FillSubfolder(first, perFolder));
    all.Copied << part.Copied;
    all.Sources << part.Sources;
    all.Sizes << part.Sizes;
    all.Failures << part.Failures;
    all.Cancelled = part.Cancelled;
    all.CopiedBytes += part.CopiedBytes;
  }
  return all;
}

void TBatchRun::Ready(const QStringList& searchResult, const QStringList& unreadableNames) {
  // FoundFiles is empty until Start succeeds and again after End, so a late or duplicate Ready
  // does nothing.
  if (!job_.FoundFiles) return;  // no run was started
  for (const QString& entry : inputs_.SourceEntries) {
    if (IsFolder(entry)) continue;
    AppendFoundFile(job_, entry);
    // Roots are appended in the same order as the files, so RootOf(i) matches the file at index i.
    foundRoots_ << QFileInfo(entry).path();
  }
  unreadable_ = unreadableNames;
  summary_.Unreadable = int(unreadableNames.size());
  if (searchResult.isEmpty() && job_.FoundFiles->isEmpty()) {
    view_.ShowMessage(QStringLiteral("There are no any audio file in mentioned source folder(s)."),
                      kErrorTitle, MessageIcon::Error);
    summary_.NothingFound = true;
    ReportUnreadable();
    job_.FoundFiles.reset();
    job_.FoundSizes.reset();
    return;
  }
  // Only conversions write outputs that could meet a source; a copy names its own.
  if (inputs_.Options.Convert) converter_.AddRunSources(*job_.FoundFiles);
  job_.DecodedTotal = 0;
  // A set seed makes the random order repeatable; otherwise the clock seeds it.
  random_.seed(seed_ ? *seed_ : static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()));
  if (inputs_.Options.Convert) {
    ConvertingBranch();
  } else {
    CopyMode();
  }
  End();
}

void TBatchRun::CopyMode() {
  TFillPlan plan = MakePlan();
  const TCopyFill fill = PlanCopyFill(plan, job_.TargetTotal, inputs_.Options.FillTight);
  QStringList picked;
  for (const qsizetype item : fill.Items) picked << plan.Files()[item];
  // Dropped bytes count toward the output total along with the bytes kept.
  job_.OutputTotal = fill.Size + fill.Dropped;
  job_.CopyList = picked;
  if (picked.isEmpty()) {
    summary_.NothingFits = true;
    view_.SetStatusText(QStringLiteral("No file fits in the size budget."));
    return;
  }
  view_.SetStatusText(QStringLiteral("Copying files to destination folder..."));
  const CopyResult result = CopyInFolders(picked);
  summary_.Copied = int(result.Copied.size());
  summary_.CopiedBytes = result.CopiedBytes;
  summary_.StoppedEarly = result.Cancelled;
  QSet<QString> failed;
  for (const CopyFailure& failure : result.Failures) {
    summary_.CopyFailures << failure.Source + QStringLiteral(": ") + failure.Reason;
    failed.insert(failure.Source);
  }
  if (!summary_.CopyFailures.isEmpty()) {
    view_.ShowMessage(QStringLiteral("These files could not be copied:\n") +
                          summary_.CopyFailures.join(QLatin1Char('\n')),
                      kErrorTitle, MessageIcon::Warning);
  }
  // The copier works in order: the first files not failed are the ones copied.
  std::vector<qsizetype> placed;
  for (const qsizetype item : fill.Items) {
    // Walks the fill in copy order and keeps only files that neither failed nor came after the
    // copied count. With A, B, C, where B failed and 2 were copied, A and C count as placed.
    if (qsizetype(placed.size()) >= result.Copied.size()) break;
    if (!failed.contains(plan.Files()[item])) placed.push_back(item);
  }
  SaveHistory(plan, placed);
}

void TBatchRun::ConvertingBranch() {
  job_.OutputTotal = 0;
  view_.OpenProgressWindow();
  job_.ProgressWindow = &view_;
  // Fewer than 10 files cannot shuffle meaningfully, so the run turns shuffling off and tells the
  // caller through OnOrderedModeForced.
  if (job_.FoundFiles->size() < kFewFiles && inputs_.Options.Shuffle) {
    inputs_.Options.Shuffle = false;
    if (OnOrderedModeForced) OnOrderedModeForced();
  }
  if (inputs_.Options.Shuffle) {
    ShuffledMode();
  } else {
    OrderedMode();
  }
}

void TBatchRun::ShuffledMode() {
  job_.OutputTotal = 0;
  TFillPlan plan = MakePlan();
  const TRunOptions& options = inputs_.Options;
  TConversionFill fill(
      plan, options.FillTight,
      TOutputPredictor(options.FormatIndex, options.PresetIndex, options.ExpandedView),
      [this](const QString& path) { return SecondsOf(path); });
  // Wraps the fill's choice and turns the picked index into its path; plan and fill must outlive
  // every call.
  const HandoutFunction next = [&fill, &plan](qint64 room, qint64 inFlight, Handout& out) {
    const TConversionFill::Step step = fill.Next(room, inFlight, out.Pick);
    if (step == TConversionFill::Step::Go) out.Source = plan.Files()[out.Pick.Item];
    return step;
  };
  if (options.Jobs > 1) {
    ConvertAtOnce(next, &fill);
  } else {
    // A tight fill takes an output only while it fits; the one that crosses is dropped.
    qint64 admitted = 0;
    if (options.FillTight) {
      // The converter offers each finished output's size. Aiming at 700 MB with 690 already kept,
      // a 15 MB output is refused and the total stays at 690.
      converter_.SetAdmission([this, &admitted](qint64 bytes) {
        admitted = bytes;
        if (job_.OutputTotal + bytes > job_.TargetTotal) return false;
        job_.OutputTotal += bytes;
        return true;
      });
    }
    // Clears the admission on any exit, so the converter never keeps a callback that refers to the
    // local admitted.
    const auto noAdmission = qScopeGuard([this] { converter_.SetAdmission({}); });
    int done = 0;
    Handout handout;
    while (job_.OutputTotal < job_.TargetTotal &&
           next(job_.TargetTotal - job_.OutputTotal, 0, handout) == TConversionFill::Step::Go) {
      const QString& path = handout.Source;
      view_.SetProgressFileName(QFileInfo(path).fileName() + kSevenBlanks);
      view_.SetStatusText(QStringLiteral("   Files converted: %1").arg(done));
      // Reset so that a file which never reaches admission reports zero bytes to the fill.
      admitted = 0;
      const TConvertResult result = [&] {
        if (options.MaxPerFolder <= 0) return converter_.ConvertFile(path, options);
        // The subfolder number comes from the count of outputs already placed, and the reserved
        // name is released when the lambda returns.
        const TOutputName name = converter_.ReserveOutput(
            path, options, QString(),
            FillSubfolder(qsizetype(fill.Placed().size()), options.MaxPerFolder));
        const auto release = qScopeGuard([&] { converter_.ReleaseOutput(name); });
        return converter_.ConvertFile(path, options, &name);
      }();
      Count(result);
      fill.Ended(handout.Pick, result == TConvertResult::Converted, admitted);
      if (job_.Cancelled) {
        summary_.StoppedEarly = true;
        view_.CloseProgressWindow();
        break;
      }
      if (result != TConvertResult::Cancelled) ++done;  // a dropped output is no part of the run
    }
  }
  // Also reached after a cancel, so whatever was placed before the stop is saved.
  SaveHistory(plan, fill.Placed());
  Shutdown();
  view_.CloseProgressWindow();
}

void TBatchRun::OrderedMode() {
  const QStringList& files = *job_.FoundFiles;
  // The target becomes the sum of decoded lengths, which the run gauge compares with DecodedTotal;
  // a file that fails to open adds nothing.
  job_.TargetTotal = 0;
  for (const QString& path : files) {
    job_.DecodeStream = audio_.OpenStream(path);
    if (job_.DecodeStream != 0) job_.TargetTotal += audio_.Length(job_.DecodeStream);
    audio_.Free(job_.DecodeStream);
  }
  if (inputs_.Options.Jobs > 1) {
    qsizetype next = 0;
    ConvertAtOnce(
        [this, &files, &next](qint64, qint64, Handout& out) {
          if (next >= files.size()) return TConversionFill::Step::End;
          const qsizetype i = next++;
          out.Source = files[i];
          out.Root = RootOf(i);
          return TConversionFill::Step::Go;
        },
        nullptr);
  } else {
    for (qsizetype i = 0; i < files.size(); ++i) {
      const QString& path = files[i];
      view_.SetProgressFileName(QFileInfo(path).fileName() + kSevenBlanks);
      view_.SetStatusText(OrderedStatusText(files.size(), i));
      // The converter is given the file's root when writing in order.
      Count(converter_.ConvertFile(path, inputs_.Options, nullptr, RootOf(i)));
      if (job_.Cancelled) {
        summary_.StoppedEarly = true;
        view_.CloseProgressWindow();
        break;
      }
    }
  }
  view_.CloseProgressWindow();
  view_.SetStatusText(QStringLiteral("Ready"));
  Shutdown();
}

void TBatchRun::ConvertAtOnce(const HandoutFunction& next, TConversionFill* fill) {
  // Only a shuffled fill passes a fill, and only a fill has a byte budget.
  const bool budget = fill != nullptr;
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<std::unique_ptr<Slot>> lanes;
  TTagTransfer& tags = converter_.Tags();
  // One slot per job, each with its own converter sibling, tag transfer and stop flag.
  for (int i = 0; i < inputs_.Options.Jobs; ++i)
    lanes.push_back(std::make_unique<Slot>(converter_, tags, view_));
  // A local copy that the worker threads read by reference; they all finish before this function
  // returns.
  const TRunOptions options = inputs_.Options;
  // A fill admits outputs one at a time: the first that reaches the budget is the last kept; a
  // tight fill admits only outputs that fit and drops the others.
  std::mutex admission;
  if (budget) {
    for (auto& lane : lanes)
      lane->Converter->SetAdmission(
          [this, &admission, s = lane.get(), tight = options.FillTight](qint64 bytes) {
            // Converter threads call this at once, so the lock serialises changes to the output
            // total. A loose fill aiming at 700 with 695 kept accepts a 20 MB output, reaching
            // 715, and refuses every output after it.
            const std::lock_guard lock(admission);
            s->Admitted = bytes;
            if (tight ? job_.OutputTotal + bytes > job_.TargetTotal
                      : job_.OutputTotal >= job_.TargetTotal)
              return false;
            job_.OutputTotal += bytes;
            return true;
          });
  }
  qsizetype order = 0;
  int done = 0;
  bool handingOut = true;
  for (;;) {
    for (auto& lane : lanes) {
      if (lane->Busy || !handingOut) continue;
      // Handing out stops for good once the run is cancelled or the budget is reached.
      if (job_.Cancelled || (budget && job_.OutputTotal >= job_.TargetTotal)) {
        handingOut = false;
        break;
      }
      // The outputs in flight count with their predictions, so the admitted ones never cross.
      qint64 inFlight = 0;
      qsizetype going = 0;
      for (const auto& other : lanes) {
        if (!other->Busy) continue;
        inFlight += other->Pick.Predicted;
        ++going;
      }
      Handout handout;
      const TConversionFill::Step step =
          next(job_.TargetTotal - job_.OutputTotal - inFlight, inFlight, handout);
      // Wait means the fill wants running outputs to finish first, so the remaining free lanes
      // stay idle this round.
      if (step == TConversionFill::Step::Wait) break;
      if (step == TConversionFill::Step::End) {
        handingOut = false;
        break;
      }
      Slot* s = lane.get();
      s->Source = handout.Source;
      s->Pick = handout.Pick;
      s->Admitted = 0;
      s->Order = order++;
      s->Busy = true;
      s->Done = false;
      s->Stop = false;
      // Numbered subfolders: kept outputs and those in flight each hold a place.
      const QString subfolder =
          budget ? FillSubfolder(qsizetype(fill->Placed().size()) + going, options.MaxPerFolder)
                 : QString();
      // The name is reserved on this thread before the worker starts and released only after the
      // worker has been collected.
      s->Name = s->Converter->ReserveOutput(s->Source, options, handout.Root, subfolder);
      // The worker only converts, then publishes its result and Done under the mutex and wakes the
      // waiting loop. Its references to locals hold because the loop never exits while a lane is
      // busy.
      s->Thread.reset(QThread::create([s, &options, &mutex, &ended] {
        const TConvertResult result = s->Converter->ConvertFile(s->Source, options, &s->Name);
        const std::lock_guard lock(mutex);
        s->Result = result;
        s->Done = true;
        ended.notify_all();
      }));
      s->Thread->start();
    }
    const bool anyBusy =
        std::any_of(lanes.begin(), lanes.end(), [](const auto& lane) { return lane->Busy; });
    // Leaves only when nothing is converting: after hand-out has stopped and every lane has been
    // collected, or when the fill waits or ends with nothing in flight.
    if (!anyBusy) break;
    ShowProgressOf(lanes, done, budget);
    {
      std::unique_lock lock(mutex);
      // Wakes at least every 100 ms, so the progress redraws even while no file ends.
      ended.wait_for(lock, std::chrono::milliseconds(100), [&lanes] {
        return std::any_of(lanes.begin(), lanes.end(),
                           [](const auto& lane) { return lane->Busy && lane->Done; });
      });
    }
    for (auto& lane : lanes) {
      bool finished = false;
      {
        const std::lock_guard lock(mutex);
        finished = lane->Busy && lane->Done;
      }
      if (!finished) continue;
      // Joins the thread that has already finished before its object is destroyed.
      lane->Thread->wait();
      lane->Thread.reset();
      lane->Busy = false;
      lane->Converter->ReleaseOutput(lane->Name);
      if (fill) fill->Ended(lane->Pick, lane->Result == TConvertResult::Converted, lane->Admitted);
      // One stopped or dropped because the budget was full is no part of the run.
      if (lane->Stop || (lane->Result == TConvertResult::Cancelled && !job_.Cancelled)) continue;
      Count(lane->Result, lane->Converter->LastOutcome(), lane->Order);
      ++done;
      if (budget && job_.OutputTotal >= job_.TargetTotal) {
        handingOut = false;
        // Raising each busy slot's stop flag halts its converter, since every converter watches
        // its own slot's flag.
        for (auto& other : lanes)
          if (other->Busy) other->Stop = true;
      }
    }
    if (job_.Cancelled) handingOut = false;
  }
  if (job_.Cancelled) summary_.StoppedEarly = true;
  // One last redraw, after every lane has been collected.
  ShowProgressOf(lanes, done, budget);
}

void TBatchRun::ShowProgressOf(const std::vector<std::unique_ptr<Slot>>& lanes, int done,
                               bool budget) {
  // The name and file gauge follow the oldest file still converting; the run gauge counts all.
  const Slot* oldest = nullptr;
  qint64 going = 0;
  for (const auto& lane : lanes) {
    if (!lane->Busy) continue;
    if (!oldest || lane->Order < oldest->Order) oldest = lane.get();
    // Partial progress of running files, in the same unit as the finished total: output bytes for
    // a fill, decoded position otherwise.
    going += budget ? lane->Converter->CurrentOutputSize() : lane->Converter->CurrentPosition();
  }
  view_.SetStatusText(budget ? QStringLiteral("   Files converted: %1").arg(done)
                             : OrderedStatusText(job_.FoundFiles->size(), done));
  if (oldest) {
    view_.SetProgressFileName(QFileInfo(oldest->Source).fileName() + kSevenBlanks);
    view_.SetFilePercent(oldest->View.FilePercent());
  }
  const qint64 finished = budget ? job_.OutputTotal.load() : job_.DecodedTotal.load();
  view_.SetOverallPercent(GaugeValue(Percent(double(finished + going), double(job_.TargetTotal))));
}

void TBatchRun::Count(TConvertResult result) {
  // A sequential run uses a rising counter as the order, so End keeps the files in the order they
  // ran.
  Count(result, converter_.LastOutcome(), counted_++);
}

void TBatchRun::Count(TConvertResult result, const TFileOutcome& outcome, qsizetype order) {
  switch (result) {
    case TConvertResult::Converted:
      ++summary_.Converted;
      // Converted files wait in done_ with their order until End sorts them.
      done_.append({order, outcome});
      break;
    case TConvertResult::Skipped:
    case TConvertResult::NotAFile:
      ++summary_.Skipped;
      break;
    case TConvertResult::NoStream:
    case TConvertResult::Failed:
      ++summary_.Failed;
      summary_.Failures << outcome;
      break;
    // A cancelled or dropped file is not counted at all.
    case TConvertResult::Cancelled:
      break;
  }
}

QString TBatchRun::RootOf(qsizetype index) const {
  // Files past the recorded roots get an empty root.
  return index < foundRoots_.size() ? foundRoots_[index] : QString();
}

CopyResult TBatchRun::CopyPicked(const QStringList& picked, const QString& destination) {
  CopyResult result;
  if (inputs_.Options.DryRun) {
    // A dry run only plans the names and copies nothing. Otherwise an injected copy function
    // replaces the Copier when one was given.
    result = Copier::Plan(picked, destination, nameRules_);
  } else {
    result = copy_ ? copy_(picked, destination) : Copier(system_).Copy(picked, destination);
  }
  for (qsizetype i = 0; i < result.Copied.size(); ++i) {
    // value() yields an empty path or zero size when a list is shorter than Copied.
    const QString source = result.Sources.value(i);
    summary_.Done << TFileOutcome{source, result.Copied[i], result.Sizes.value(i), {}};
  }
  for (const CopyFailure& failure : result.Failures)
    summary_.Failures << TFileOutcome{failure.Source, {}, 0, failure.Reason};
  return result;
}

void TBatchRun::Shutdown() {
  // A dry run did nothing worth waiting for.
  if (inputs_.Options.DryRun || !view_.ShutdownChecked()) return;
  summary_.ShutdownRequested = true;
  QString error;
  // A failed shutdown is reported only when it comes with error text.
  if (!system_.Shutdown(&error) && !error.isEmpty()) {
    view_.ShowMessage(QStringLiteral("Can't shut down: ") + error, kErrorTitle, MessageIcon::Error);
  }
}

void TBatchRun::ReportUnreadable() {
  if (unreadable_.isEmpty()) return;
  for (const QString& name : unreadable_)
    summary_.Failures << TFileOutcome{name, {}, 0, QStringLiteral("The name cannot be read.")};
  view_.ShowMessage(
      QStringLiteral("These files have names that cannot be read and were left out:\n") +
          unreadable_.join(QLatin1Char('\n')),
      kErrorTitle, MessageIcon::Warning);
  // Cleared so a second call, from End after the nothing-found branch, adds nothing again.
  unreadable_.clear();
}

void TBatchRun::End() {
  // Several conversions at once end in any order: the listing follows the order handed out.
  std::stable_sort(done_.begin(), done_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Copy outcomes were added by CopyPicked; only conversions are appended here.
  for (const auto& [order, outcome] : done_) summary_.Done << outcome;
  done_.clear();
  // Closes the window only if ConvertingBranch opened one.
  if (job_.ProgressWindow) {
    view_.CloseProgressWindow();
    job_.ProgressWindow = nullptr;
  }
  ReportUnreadable();
  // "No file fits in the size budget." stays where the user can read it.
  if (!summary_.NothingFits) view_.SetStatusText(QStringLiteral("Ready"));
  // Dropping the lists marks the run as over, so a later Ready without a new Start does nothing.
  job_.FoundFiles.reset();
  job_.FoundSizes.reset();
  job_.CopyList.clear();
}

}  // namespace vorlind
