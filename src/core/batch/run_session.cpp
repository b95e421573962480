#include "core/batch/run_session.h"

#include <QEventLoop>

#include "core/sources/m_file_scan.h"

namespace vorlind {

TRunSession::TRunSession(Services services, RunView& view, TBatchRun::CopyFunction copy,
                         const QString& programFolder, const QString& executableName)
    : tags_(services.Tags),
      converter_(job_, {services.Audio, tags_, services.Processes, services.System}, view,
                 programFolder, executableName),
      batch_(job_, converter_, services.Audio, services.System, view, std::move(copy)),
      scanner_(std::make_unique<TmFileScan>()) {
  batch_.OnOrderedModeForced = [this] {
    if (OnOrderedModeForced) OnOrderedModeForced();
  };
  scanner_->OnFileFound = [this](QObject*, const QString& path) {
    batch_.FileFound(path);
    if (OnFileFound) OnFileFound(path);
  };
  scanner_->OnReady = [this](QObject*, bool, const QStringList& result) { Ready(result); };
}

TRunSession::~TRunSession() {
  job_.Cancelled = true;
  // The scanner's worker stops and delivers nothing more.
  scanner_.reset();
}

TRunOptions TRunSession::EffectiveOptions(TRunOptions options) {
  if (!options.Convert) {
    options.Shuffle = true;
    options.KeepStructure = false;
    options.DeleteSource = false;
    options.ExpandedView = false;
  } else if (options.KeepStructure) {
    options.Shuffle = false;
  }
  return options;
}

bool TRunSession::Start(const TBatchInputs& inputs) {
  if (running_) return false;
  TBatchInputs effective = inputs;
  effective.Options = EffectiveOptions(inputs.Options);
  const std::optional<TScanRequest> request = batch_.Start(effective);
  if (!request) return false;
  scanner_->Paths = request->Paths;
  scanner_->Filters = request->Filters;
  scanner_->SubDirs = request->SubDirs;
  running_ = true;
  scanner_->Start();
  return true;
}

void TRunSession::Ready(const QStringList& searchResult) {
  if (OnScanned) OnScanned();
  batch_.Ready(searchResult, scanner_->UnreadableNames);
  running_ = false;
  if (OnFinished) OnFinished();
}

void TRunSession::Cancel() { job_.Cancelled = true; }

void TRunSession::Wait() {
  if (!running_) return;
  QEventLoop loop;
  const auto previous = OnFinished;
  OnFinished = [&] {
    if (previous) previous();
    loop.quit();
  };
  if (running_) loop.exec();
  OnFinished = previous;
}

}  // namespace vorlind
