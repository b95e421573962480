#pragma once

#include <optional>

#include "core/batch/run_session.h"
#include "core/ports.h"
#include "gui/gui_run_view.h"

namespace vorlind {

class TfmMain;

// Runs Process for the main window: a run session with the window disabled from the scan to the
// run's end, shown in the window's status line, message boxes and progress window. Lives in the
// main thread.
class TRunController {
 public:
  using Services = TRunSession::Services;

  // programFolder holds plugins/; executableName is the running program's file name.
  TRunController(TfmMain& window, Services services, const QString& programFolder,
                 const QString& executableName);

  void BtnProcessClick();

  bool Running() const { return session_.Running(); }
  TGuiRunView& View() { return view_; }
  TRunSession& Session() { return session_; }
  void SetSeed(std::optional<quint64> seed) { session_.SetSeed(seed); }

 private:
  TfmMain& window_;
  // The session is given the view before the view is built: it only keeps the reference.
  TRunSession session_;
  TGuiRunView view_;
};

}  // namespace vorlind
