#include "gui/run_controller.h"

#include "core/engine/formats.h"
#include "gui/main_window.h"

namespace vorlind {

TRunController::TRunController(TfmMain& window, Services services, const QString& programFolder)
    : window_(window),
      services_(services),
      TagLibrary(services.Tags, services.Covers),
      view_(window, window.JobState(), services.Processes),
      converter_(window.JobState(),
                 {services.Audio, TagLibrary, services.Processes, services.System}, view_,
                 programFolder.isEmpty() ? RunningProgramFolder() : programFolder,
                 RunningProgramFileName()),
      batch_(window.JobState(), converter_, services.Audio, services.System, view_,
             [this](const QStringList& files, const QString& destination) {
               view_.BeginCopy();
               const CopyResult result = Copier(&view_).Copy(files, destination);
               view_.EndCopy();
               return result;
             }) {
  mFileScan1.OnFileFound = [this](QObject*, const QString& path) { mFileScan1FileFound(path); };
  mFileScan1.OnReady = [this](QObject*, bool, const QStringList& result) {
    mFileScan1Ready(result);
  };
  batch_.OnOrderedModeForced = [this] { window_.ForceOrderedMode(); };
  window_.OnProcess = [this] { BtnProcessClick(); };
  // Closing the main window mid-run: the cancel flag is up; the progress window goes too.
  window_.OnClosing = [this] {
    view_.CloseProgressWindow();
    view_.EndCopy();
  };
}

void TRunController::BtnProcessClick() {
  if (running_) return;
  const std::optional<TScanRequest> request =
      batch_.Start({window_.SourceEntries(), window_.DestinationText(), window_.ReadRunOptions()});
  if (!request) return;
  mFileScan1.Paths = request->Paths;
  mFileScan1.Filters = request->Filters;
  mFileScan1.SubDirs = request->SubDirs;
  running_ = true;
  window_.setEnabled(false);
  mFileScan1.Start();
}

void TRunController::mFileScan1FileFound(const QString& path) { batch_.FileFound(path); }

void TRunController::mFileScan1Ready(const QStringList& searchResult) {
  batch_.Ready(searchResult, mFileScan1.UnreadableNames);
  window_.setEnabled(true);
  running_ = false;
}

}  // namespace vorlind
