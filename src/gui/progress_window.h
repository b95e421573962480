#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

namespace vorlind {

class ProcessControl;
class RunView;
struct TJobState;

// The window of a converting run: the file being converted (scrolling), a bar for the file and
// one for the run, Cancel, "Shutdown PC when  finished" and the encoder's priority slider.
// Lives in the main thread. Created anew for every run without a widget parent (a disabled main
// window would disable it too) but transient for the main window; call show() after creating it.
// Closing only hides it (the run reads the shutdown box afterwards); the creator owns and deletes
// it. state, priority and messages must outlive the window.
class TfmProgress : public QWidget {
  Q_OBJECT

 public:
  // messages shows the priority messages ("Cannot find ...", "System Error ..."); mainWindow,
  // when given, is the window centred on and enabled again when this one closes.
  TfmProgress(TJobState& state, ProcessControl& priority, RunView& messages,
              QWidget* mainWindow = nullptr);

  void SetFileName(const QString& caption);  // lblFileName's caption, scrolled by Timer1
  QString FileName() const;
  void SetFilePercent(int percent);     // GaugeCurrent, clamped to 0..100
  void SetOverallPercent(int percent);  // GaugeCommon, clamped to 0..100
  int SliderPosition() const;           // 0 Idle, 1 Normal, 2 High
  bool ShutdownChecked() const;

  // The handlers, public so that a run (and a test) can drive them like the controls do.
  void BitBtnCancelClick();
  void Image1MouseUp();
  void Timer1Timer();
  void TrackBar1Change();

  // One step of the scrolling caption: the first character moves to the end (a surrogate pair
  // moves whole).
  static QString RotateLeft(const QString& caption);

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormClose
  void changeEvent(QEvent* event) override;      // minimise: the whole program
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void RestoreProgramWindows();  // every minimised window of the program, shown again

  TJobState& state_;
  ProcessControl& priority_;
  RunView& messages_;
  QPointer<QWidget> mainWindow_;

  QLabel* lblFileName_ = nullptr;
  QProgressBar* GaugeCurrent_ = nullptr;
  QProgressBar* GaugeCommon_ = nullptr;
  QLabel* Image1_ = nullptr;
  QCheckBox* cbShutDown_ = nullptr;
  QGroupBox* GroupBox1_ = nullptr;
  QSlider* TrackBar1_ = nullptr;
  QPushButton* BitBtnCancel_ = nullptr;
  QTimer* Timer1_ = nullptr;
};

}  // namespace vorlind
