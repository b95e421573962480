/*
 * Builds and drives the progress window of a conversion run: a fixed-size window laid out by hand,
 * with captions shrunk to fit, centred over the main window. A run feeds it the file name and two
 * percentages through setters, while a 180 ms timer scrolls the name one character per tick.
 * Cancel and closing both set the shared job state's Cancelled flag, and the priority slider
 * applies its stop to the running encoders. Minimising or restoring this window is mirrored onto
 * the program's other top-level windows, and an event filter on the main window brings this one
 * back when that one is restored.
 */
#include "gui/progress_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <algorithm>

#include "core/engine/job_state.h"
#include "core/engine/priority.h"
#include "core/ports.h"
#include "gui/text_fit.h"
#include "gui/window_owner.h"
#include "gui/window_style.h"

namespace vorlind {
namespace {

// A power symbol beside the shutdown box: a ring open at the top with a bar through the gap.
QPixmap PowerPicture() {
  // Drawing at the screen's pixel ratio keeps the symbol sharp on high-density displays; with no
  // application object the ratio falls back to 1.
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  QPixmap picture(QSize(33, 30) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF ring(7.5, 5.5, 18, 18);
  painter.setPen(QPen(QColor(40, 40, 40, 90), 4.5, Qt::SolidLine, Qt::RoundCap));
  // Qt angles are in sixteenths of a degree: the arc starts at 120° and runs 300°
  // counter-clockwise, leaving a 60° gap centred on the top for the bar; this first pass is a grey
  // shadow offset by 0.8 pixels.
  painter.drawArc(ring.translated(0.8, 0.8), 120 * 16, 300 * 16);
  painter.setPen(QPen(QColor(196, 32, 32), 3, Qt::SolidLine, Qt::RoundCap));
  painter.drawArc(ring, 120 * 16, 300 * 16);
  // The bar's x of 16.5 is the ring's centre (7.5 + 18 / 2), so it stands in the gap.
  painter.drawLine(QPointF(16.5, 3), QPointF(16.5, 13));
  return picture;
}

// The Cancel button's glyph: a red cross.
QPixmap CancelGlyph() {
  QPixmap glyph(16, 16);
  glyph.fill(Qt::transparent);
  QPainter painter(&glyph);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(200, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(4, 4), QPointF(12, 12));
  painter.drawLine(QPointF(12, 4), QPointF(4, 12));
  return glyph;
}

QProgressBar* MakeGauge(QWidget* parent, const char* name, int y, const QColor& colour) {
  auto* gauge = new QProgressBar(parent);
  gauge->setObjectName(QString::fromLatin1(name));
  gauge->setGeometry(10, y, 395, 18);
  gauge->setRange(0, 100);
  gauge->setValue(0);
  gauge->setTextVisible(true);
  // With the range 0..100, the percentage shown is the value itself.
  gauge->setFormat(QStringLiteral("%p%"));
  gauge->setAlignment(Qt::AlignCenter);
  gauge->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #7a8a9a; background: "
                                      "white; text-align: center; }"
                                      "QProgressBar::chunk { background-color: %1; }")
                           .arg(colour.name()));
  return gauge;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int x, int y) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(x, y);
  // The label takes its caption's natural width, which FitCaptions later checks against the room
  // up to its right-hand neighbour.
  label->adjustSize();
  return label;
}

}  // namespace

TfmProgress::TfmProgress(TJobState& state, ProcessControl& priority, RunView& messages,
                         QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      state_(state),
      priority_(priority),
      messages_(messages),
      mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("fmProgress"));
  setWindowTitle(QStringLiteral("Converting..."));
  ApplyWindowStyle(this, WindowFont(QStringLiteral("Tahoma"), 11));
  setFixedSize(415, 179);
  BuildControls();
  // Must follow BuildControls, since it only fits captions of children that already exist.
  FitCaptions(this);
  if (mainWindow_) {
    // Aligns the two centres, using the main window's frame so its title bar counts too.
    move(mainWindow_->frameGeometry().center() - rect().center());
    SetOwnerWindow(this, mainWindow_);
    // Restoring the main window from the taskbar brings this one back with it.
    mainWindow_->installEventFilter(this);
  }
}

void TfmProgress::BuildControls() {
  MakeLabel(this, "lblConverting", QStringLiteral("Processing :"), 16, 9);

  lblFileName_ = new QLabel(this);
  lblFileName_->setObjectName(QStringLiteral("lblFileName"));
  lblFileName_->setGeometry(78, 9, 315, 13);
  lblFileName_->setTextFormat(Qt::PlainText);
  lblFileName_->setWordWrap(false);
  // FitCaptions skips widgets with this property, so the scrolling name keeps its font and is cut
  // at the label's edge.
  lblFileName_->setProperty("vorlindFreeText", true);  // a scrolling name, cut on purpose

  MakeLabel(this, "lblProgress", QStringLiteral("Progress:"), 16, 33);
  GaugeCurrent_ = MakeGauge(this, "GaugeCurrent", 52, QColor(166, 202, 240));  // sky blue
  MakeLabel(this, "lblCommonProgress", QStringLiteral("Common progress:"), 16, 86);
  GaugeCommon_ = MakeGauge(this, "GaugeCommon", 104, QColor(0, 0, 255));

  Image1_ = new QLabel(this);
  Image1_->setObjectName(QStringLiteral("Image1"));
  Image1_->setGeometry(9, 135, 33, 30);
  Image1_->setPixmap(PowerPicture());
  // A QLabel has no click signal; eventFilter catches the mouse release on the picture and toggles
  // the shutdown box.
  Image1_->installEventFilter(this);

  cbShutDown_ = new QCheckBox(QStringLiteral("Shutdown PC when  finished"), this);
  cbShutDown_->setObjectName(QStringLiteral("cbShutDown"));
  cbShutDown_->setGeometry(41, 133, 160, 37);

  GroupBox1_ = new QGroupBox(QStringLiteral("Process priority"), this);
  GroupBox1_->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1_->setGeometry(205, 125, 117, 49);

  TrackBar1_ = new QSlider(Qt::Horizontal, GroupBox1_);
  TrackBar1_->setObjectName(QStringLiteral("TrackBar1"));
  TrackBar1_->setGeometry(9, 13, 96, 20);
  // Stops 0, 1 and 2 are Idle, Normal and High; the value is set before the connect below, so
  // building the window applies no priority.
  TrackBar1_->setRange(0, 2);
  TrackBar1_->setPageStep(1);
  TrackBar1_->setSingleStep(1);
  TrackBar1_->setValue(1);
  TrackBar1_->setToolTip(QString());
  connect(TrackBar1_, &QSlider::valueChanged, this, &TfmProgress::TrackBar1Change);

  // Centred under the slider's three stops (its thumb is 13 pixels wide).
  const QFont small = WindowFont(QStringLiteral("Tahoma"), 9);
  const struct {
    const char* name;
    const char* caption;
    int centre;
  } stops[] = {{"lblIdle", "Idle", 15}, {"lblNormal", "Normal", 57}, {"lblHigh", "High", 99}};
  for (const auto& stop : stops) {
    auto* label = new QLabel(QString::fromLatin1(stop.caption), GroupBox1_);
    label->setObjectName(QString::fromLatin1(stop.name));
    label->setFont(small);
    label->setAlignment(Qt::AlignCenter);
    // Each label is 34 pixels wide, centred on its stop; e.g. Normal spans 40 to 74 in the group
    // box.
    label->setGeometry(stop.centre - 17, 34, 34, 11);
  }

  BitBtnCancel_ = new QPushButton(QIcon(CancelGlyph()), QStringLiteral("&Cancel"), this);
  BitBtnCancel_->setObjectName(QStringLiteral("BitBtnCancel"));
  BitBtnCancel_->setGeometry(330, 138, 75, 28);
  connect(BitBtnCancel_, &QPushButton::clicked, this, &TfmProgress::BitBtnCancelClick);

  Timer1_ = new QTimer(this);
  Timer1_->setObjectName(QStringLiteral("Timer1"));
  // One character per tick, so a 20-character name comes round in 3.6 seconds.
  Timer1_->setInterval(180);
  connect(Timer1_, &QTimer::timeout, this, &TfmProgress::Timer1Timer);
  Timer1_->start();
}

void TfmProgress::SetFileName(const QString& caption) { lblFileName_->setText(caption); }

QString TfmProgress::FileName() const { return lblFileName_->text(); }

void TfmProgress::SetFilePercent(int percent) {
  GaugeCurrent_->setValue(std::clamp(percent, 0, 100));
}

void TfmProgress::SetOverallPercent(int percent) {
  GaugeCommon_->setValue(std::clamp(percent, 0, 100));
}

int TfmProgress::SliderPosition() const { return TrackBar1_->value(); }

bool TfmProgress::ShutdownChecked() const { return cbShutDown_->isChecked(); }

void TfmProgress::BitBtnCancelClick() {
  // Only raises the flag the run reads; the shutdown box is cleared too, so a cancelled run finds
  // it unticked.
  state_.Cancelled = true;
  cbShutDown_->setChecked(false);
}

void TfmProgress::Image1MouseUp() { cbShutDown_->setChecked(!cbShutDown_->isChecked()); }

QString TfmProgress::RotateLeft(const QString& caption) {
  // Normally one UTF-16 unit moves, but a leading surrogate pair moves as two so the character is
  // not split; e.g. "abc" becomes "bca", and an empty, one-character or lone-pair caption comes
  // back unchanged.
  qsizetype first = 1;
  if (caption.size() >= 2 && caption.at(0).isHighSurrogate() && caption.at(1).isLowSurrogate())
    first = 2;
  if (caption.size() <= first) return caption;
  return caption.mid(first) + caption.left(first);
}

void TfmProgress::Timer1Timer() { lblFileName_->setText(RotateLeft(lblFileName_->text())); }

void TfmProgress::TrackBar1Change() {
  // Every encoder running now; between two files the last one (which may have ended).
  QList<TRunningEncoder> encoders = state_.Encoders.Snapshot();
  // Between two files no encoder is running, so the slider still goes to the last one, whose
  // process may already have ended.
  if (encoders.isEmpty()) encoders << state_.Encoders.Last();
  for (const TRunningEncoder& encoder : encoders)
    ApplySliderPriority(priority_, messages_, encoder.ProcessId, encoder.ExeName,
                        TrackBar1_->value());
}

void TfmProgress::closeEvent(QCloseEvent* event) {
  // Closing sets the same flag as Cancel but leaves the shutdown box as it is.
  state_.Cancelled = true;
  if (mainWindow_) {
    // The main window stays disabled while a run shows this window; it is enabled here so it is
    // usable once this one goes.
    mainWindow_->setEnabled(true);
    // The run is over: the main window comes back even when it was minimised with this one
    // (unless the user closed it, which is what ended the run).
    if (mainWindow_->isVisible()) {
      if (mainWindow_->isMinimized())
        mainWindow_->setWindowState(mainWindow_->windowState() & ~Qt::WindowMinimized);
      mainWindow_->raise();
      mainWindow_->activateWindow();
    }
  }
  event->accept();  // hides: the window is not deleted on close
}

void TfmProgress::RestoreProgramWindows() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Only shown, minimised windows are touched; hidden ones stay hidden.
    if (!window->isVisible() || !window->isMinimized()) continue;
    const Qt::WindowType type = window->windowType();
    // Popups, tooltips and other non-window types among the top-level widgets are left alone.
    if (type != Qt::Window && type != Qt::Dialog) continue;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  }
}

void TfmProgress::changeEvent(QEvent* event) {
  // The base class handles the event first; only window-state changes matter below.
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const bool wasMinimised =
      static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
  // Coming out of minimised brings every minimised program window back; other changes that leave
  // this window unminimised, such as maximising, do nothing more.
  if (!(windowState() & Qt::WindowMinimized)) {
    if (wasMinimised) RestoreProgramWindows();  // restored: every window of the program too
    return;
  }
  // A change that keeps this window minimised does not minimise the others again.
  if (wasMinimised) return;
  // Minimising this window minimises the whole program, the main window included.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // This window, hidden windows and already-minimised ones are skipped, so each window is
    // minimised at most once per call.
    if (window == this || !window->isVisible() || window->isMinimized()) continue;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog) continue;
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
  }
}

bool TfmProgress::eventFilter(QObject* watched, QEvent* event) {
  // When the main window leaves the minimised state while this one is shown and still minimised,
  // this one is restored; its changeEvent then restores the program's other windows.
  if (watched == mainWindow_ && event->type() == QEvent::WindowStateChange && isVisible() &&
      (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized) &&
      !mainWindow_->isMinimized() && isMinimized())
    setWindowState(windowState() & ~Qt::WindowMinimized);
  // The event is still passed on after the toggle, so the picture behaves like part of the
  // shutdown box.
  if (watched == Image1_ && event->type() == QEvent::MouseButtonRelease) Image1MouseUp();
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorlind
