#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "core/batch/file_info.h"
#include "core/engine/run_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolBar;

namespace vorlind {

class TSourceList;
class TfmAbout;
class TfmAboutLame;
class THLLabel;

// The program's one main window: the source list, the options of the next run, the destination
// folder, Process, the menu, the link and the toolbar. It owns the one job state.
//
// The option rules run only on user clicks (the check boxes' clicked signals, the format list's
// activated signal): a mark or an index set from code never runs a handler, so rules never
// cascade. The window's first showing restores the stored options; closing it raises the cancel
// flag and stores them. Every control carries its name as objectName (cbConvert, EditMax, ...).
class TfmMain : public QMainWindow {
  Q_OBJECT

 public:
  // programFolder holds help/ and plugins/ and ends with a separator; openCommand tells whether
  // the desktop has a viewer for the help file. The composition root takes both from the system
  // backend; without them the window finds neither the help pages nor LAME.
  explicit TfmMain(QString programFolder = {}, OpenCommandLookup openCommand = {},
                   QWidget* parent = nullptr);
  ~TfmMain() override;

  // The options as the controls show them now.
  TRunOptions ReadRunOptions() const;
  // The source list's entries in list order, and the list itself.
  QStringList SourceEntries() const;
  TSourceList* SourceList() const { return LboxSrcPath_; }

  // Fewer than 10 files to convert run in order: "Shuffle files" is unticked, the size box
  // disabled and "Keep structure of source folders" enabled; they stay so after the run.
  void ForceOrderedMode();
  // The destination field's text, exactly as shown.
  QString DestinationText() const;
  // Sets the destination field's text, as the folder browser does.
  void SetDestinationText(const QString& text);
  // The status bar's one panel; its idle text is "Ready".
  void SetStatusText(const QString& text);
  QString StatusText() const;
  // While a run goes on the whole window is disabled: setEnabled(false), then setEnabled(true).

  // Called by Process (BtnProcessClick); the run is connected here by the composition root.
  std::function<void()> OnProcess;
  // Called when the window closes: a run in progress is cancelled there.
  std::function<void()> OnClosing;
  // Called once at the first showing, after the restore: starts the audio library and checks
  // its version. Returning false means the user was told and the program ends at once, saving
  // nothing.
  std::function<bool()> OnStartAudio;
  // Opens web pages, mail addresses and the help file; the desktop's opener unless replaced.
  std::function<void(const QUrl&)> OpenUrl;

  // Reads the stored options into the controls (first showing) and stores them (closing).
  void RestoreSettings();
  void SaveSettings() const;

  // The help file: Vorlind.chm in the process's current folder.
  static QString HelpFilePath();

  // The About dialogs of the latest opening (hidden, not destroyed, after closing); null before.
  TfmAbout* AboutDialog() const { return about_.get(); }
  TfmAboutLame* AboutLameDialog() const { return aboutLame_.get(); }

 public slots:
  void cbConvertClick();
  void cbShuffleClick();
  void cbKeepStructureClick();
  void cbExpViewClick();
  void cbCodecsChange();
  void BtnProcessClick();
  void NExitClick();
  void NHelpClick();
  void NAboutClick();
  void NAboutLameClick();
  void lbl1Click();

 public:
  // The first showing places the window where it was closed.
  void setVisible(bool visible) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateSourceControls(QWidget* client);
  void CreateOptionControls(QWidget* client);
  void CreateDestinationControls(QWidget* client);
  void CreateMenu();
  void CreateLinkAndToolbar(QWidget* client);
  void BrowseDestination();
  // Moves the frame's corner to the stored place (a missing value centred); false when that
  // place lies off every screen and nothing moved.
  bool PlaceWindow(std::optional<int> top, std::optional<int> left);
  QPoint CentredPlace() const;
  bool JvSpinEdit1KeyPress(QKeyEvent* event);  // false: the character is discarded

  const QString programFolder_;
  const OpenCommandLookup openCommand_;
  bool shown_ = false;
  bool placed_ = false;
  bool centre_ = true;
  bool endingWithoutSave_ = false;

  TSourceList* LboxSrcPath_ = nullptr;
  QPushButton* BtnAddfiles_ = nullptr;
  QPushButton* BtnAddfolder_ = nullptr;
  QPushButton* BtnRemoveitem_ = nullptr;
  QComboBox* cbFileTypes_ = nullptr;
  QCheckBox* cbConvert_ = nullptr;
  QComboBox* cbCodecs_ = nullptr;
  QLabel* lblResultSize_ = nullptr;
  QSpinBox* EditMax_ = nullptr;
  QComboBox* cbBitRate_ = nullptr;
  QCheckBox* cbShuffle_ = nullptr;
  QCheckBox* cbExpView_ = nullptr;
  QCheckBox* cbDeleteSource_ = nullptr;
  QCheckBox* cbKeepStructure_ = nullptr;
  QLineEdit* edtRezPath_ = nullptr;
  QComboBox* cbOverwriting_ = nullptr;
  QPushButton* BtnProcess_ = nullptr;
  THLLabel* lbl1_ = nullptr;
  QToolBar* jvtlbr1_ = nullptr;
  QLabel* statusPanel_ = nullptr;
  // The Fill menu's marks: options of the random runs.
  QAction* NFillTight_ = nullptr;
  QAction* NFillSpread_ = nullptr;
  QAction* NFillAlbums_ = nullptr;
  QAction* NFillNoRepeats_ = nullptr;

  std::unique_ptr<TfmAbout> about_;
  std::unique_ptr<TfmAboutLame> aboutLame_;
};

}  // namespace vorlind
