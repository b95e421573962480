#pragma once

#include <optional>

#include "core/batch/batch_run.h"
#include "core/engine/converter.h"
#include "core/engine/tag_transfer.h"
#include "core/ports.h"
#include "core/sources/m_file_scan.h"
#include "gui/gui_run_view.h"

namespace vorlind {

class TfmMain;

// Runs Process for the main window: the checks, the scan with the window disabled, and the
// whole run on the scanner's ready event. Owns the scanner (mFileScan1), the program's one tag
// library and the engine objects. Lives in the main thread.
class TRunController {
 public:
  struct Services {
    AudioLibrary& Audio;
    TagStore& Tags;
    ProcessControl& Processes;
    SystemActions& System;
    CoverImages* Covers = nullptr;  // the window keeps every cover as it is: no limit is set
  };

  // programFolder holds plugins/ (the running program's folder unless given).
  TRunController(TfmMain& window, Services services, const QString& programFolder = QString());

  void BtnProcessClick();

  bool Running() const { return running_; }
  TGuiRunView& View() { return view_; }
  TBatchRun& Batch() { return batch_; }
  void SetSeed(std::optional<quint64> seed) { batch_.SetSeed(seed); }

 private:
  void mFileScan1FileFound(const QString& path);
  void mFileScan1Ready(const QStringList& searchResult);

  TfmMain& window_;
  Services services_;
  TTagTransfer TagLibrary;
  TGuiRunView view_;
  TConverter converter_;
  TBatchRun batch_;
  TmFileScan mFileScan1;
  bool running_ = false;
};

}  // namespace vorlind
