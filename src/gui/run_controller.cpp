/*
 * Connects the main window to a run session. The Process button starts a run with the window's
 * options and the stored job count. The window stays disabled until the session reports that it
 * finished, and closing the window cancels the run.
 */
#include "gui/run_controller.h"

#include "gui/main_settings.h"
#include "gui/main_window.h"

namespace vorlind {

TRunController::TRunController(TfmMain& window, Services services, const QString& programFolder,
                               const QString& executableName)
    : window_(window),
      session_(
          services, view_,
          [this, &system = services.System](const QStringList& files, const QString& destination) {
            view_.BeginCopy();
            const CopyResult result = Copier(system, &view_).Copy(files, destination);
            view_.EndCopy();
            return result;
          },
          programFolder, executableName),
      view_(window, session_.Job(), services.Processes) {
  session_.OnOrderedModeForced = [this] { window_.ForceOrderedMode(); };
  session_.OnFinished = [this] { window_.setEnabled(true); };
  window_.OnProcess = [this] { BtnProcessClick(); };
  // Closing the main window mid-run: the run is cancelled; the progress window goes too.
  window_.OnClosing = [this] {
    session_.Cancel();
    view_.CloseProgressWindow();
    view_.EndCopy();
  };
}

void TRunController::BtnProcessClick() {
  if (session_.Running()) return;
  TRunOptions options = window_.ReadRunOptions();
  // A missing stored Jobs value falls back to the session's default.
  options.Jobs = ReadStoredJobs().value_or(TRunSession::DefaultJobs());
  if (!session_.Start({window_.SourceEntries(), window_.DestinationText(), options})) return;
  // Disabled only when Start succeeds; OnFinished enables it again.
  window_.setEnabled(false);
}

}  // namespace vorlind
