/*
 * Shows a run on a C stream: messages and most status texts print as plain lines, and on a
 * terminal one progress line is redrawn in place with a carriage return and an
 * erase-to-end-of-line escape. Each plain line first erases any progress line, so the two never
 * overlap. On a terminal the scan's folder texts and the run's file counters feed the progress
 * line; elsewhere they print as lines. Quiet mode drops status texts and the progress line but
 * still prints messages. Interrupts are polled through the Interrupted callback in
 * ProcessPendingEvents and CancelRequested.
 */
#include "cli/cli_run_view.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace vorlind::cli {
namespace {

// Rounds down within width: 50 percent of 16 gives 8 '#' and 8 '-', and 99 percent gives 15 '#'
// and one '-'.
QString Bar(int percent, int width) {
  const int filled = percent * width / 100;
  return QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
         QString(width - filled, QLatin1Char('-')) + QLatin1Char(']');
}

}  // namespace

TCliRunView::TCliRunView(std::FILE* out, bool terminal, bool quiet, int prioritySlider,
                         bool shutdown)
    : out_(out), terminal_(terminal), quiet_(quiet), slider_(prioritySlider), shutdown_(shutdown) {
  // Started so elapsed() is valid from the start; the throttle only applies once a progress line
  // is shown.
  sinceDraw_.start();
}

void TCliRunView::Line(const QString& text) {
  ClearProgress();
  std::fprintf(out_, "%s\n", text.toLocal8Bit().constData());
  std::fflush(out_);
}

void TCliRunView::SetStatusText(const QString& text) {
  // A text equal to the last one is dropped, so a status repeated on every conversion step never
  // prints twice in a row.
  if (quiet_ || text == lastStatus_) return;
  lastStatus_ = text;
  // The scan's texts come once per file: a terminal shows the latest on the progress line.
  if (text.startsWith(QLatin1String("Scanning folder"))) {
    if (terminal_) {
      fileName_ = text;
      DrawProgress();
    } else {
      Line(text);
    }
    return;
  }
  // "Ready" never prints, in any mode.
  if (text == QLatin1String("Ready")) return;
  // The run's counters: on a terminal they live on the progress line.
  static const QRegularExpression counters(
      QStringLiteral("^\\s*(?:Files to convert: (\\d+)\\s+)?Files converted: (\\d+)$"));
  const QRegularExpressionMatch match = counters.match(text);
  if (match.hasMatch()) {
    // The total is optional: "Files converted: 3" keeps the last total, while "   Files to
    // convert: 12   Files converted: 3" sets 12 and 3. Off a terminal a match still falls through
    // and prints trimmed.
    if (!match.captured(1).isEmpty()) filesTotal_ = match.captured(1).toInt();
    filesDone_ = match.captured(2).toInt();
    if (terminal_) {
      DrawProgress();
      return;
    }
  }
  Line(text.trimmed());
}

void TCliRunView::ShowMessage(const QString& text, const QString&, MessageIcon) {
  Line(QStringLiteral("vorlind-cli: ") + text);
}

void TCliRunView::OpenProgressWindow() {
  sinceOpen_.start();
  filesDone_ = 0;
  filesTotal_ = 0;
}

void TCliRunView::CloseProgressWindow() { ClearProgress(); }

void TCliRunView::SetProgressFileName(const QString& caption) {
  fileName_ = caption.trimmed();
  filePercent_ = 0;
  // Off a terminal each file gets its own indented line; the forced draw shows a new name on a
  // terminal despite the throttle.
  if (!terminal_ && !quiet_) Line(QStringLiteral("  ") + fileName_);
  DrawProgress(true);
}

void TCliRunView::SetFilePercent(int percent) {
  filePercent_ = percent;
  DrawProgress();
}

void TCliRunView::SetOverallPercent(int percent) {
  overallPercent_ = percent;
  DrawProgress();
}

void TCliRunView::ProcessPendingEvents() {
  QCoreApplication::processEvents();
  // Both callbacks are optional, and OnInterrupt runs on every poll while Interrupted returns
  // true.
  if (Interrupted && Interrupted() && OnInterrupt) OnInterrupt();
}

void TCliRunView::FileStarted(const QString& source, int index, int count) {
  fileName_ =
      QStringLiteral("%1/%2 %3").arg(index + 1).arg(count).arg(QFileInfo(source).fileName());
  filePercent_ = 0;
  DrawProgress(true);
}

void TCliRunView::BytesCopied(qint64 done, qint64 total) {
  // 512 of 2048 bytes gives 25; a zero total shows as 100. A copy has one gauge, so the file bar
  // mirrors the run bar.
  overallPercent_ = total > 0 ? int(done * 100 / total) : 100;
  filePercent_ = overallPercent_;
  DrawProgress();
}

bool TCliRunView::CancelRequested() { return Interrupted && Interrupted(); }

void TCliRunView::DrawProgress(bool force) {
  if (!terminal_ || quiet_) return;
  // A terminal line at most ten times a second: drawing is not free.
  if (!force && progressShown_ && sinceDraw_.elapsed() < 100) return;
  sinceDraw_.restart();
  QString name = fileName_;
  // 29 characters plus an ellipsis fill the 30 columns that the left-aligned name field pads to.
  if (name.size() > 30) name = name.left(29) + QChar(0x2026);
  // Files done (of how many, when the run knows), then the time left at the run's pace so far.
  QString count;
  // sinceOpen_ becomes valid only in OpenProgressWindow, so a copy run, which never opens it,
  // shows neither a count nor a time left.
  if (sinceOpen_.isValid()) {
    count = filesTotal_ > 0 ? QStringLiteral("%1/%2 ").arg(filesDone_).arg(filesTotal_)
                            : QStringLiteral("%1 done ").arg(filesDone_);
  }
  QString left;
  if (sinceOpen_.isValid() && overallPercent_ >= 1 && overallPercent_ < 100) {
    // At 60000 ms and 25 percent: 60000 * 75 / 25 / 1000 = 180 seconds, shown as "3:00 left". The
    // 1..99 range keeps the divisor nonzero.
    const qint64 seconds = sinceOpen_.elapsed() * (100 - overallPercent_) / overallPercent_ / 1000;
    left =
        QStringLiteral(" %1:%2 left").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
  }
  // The erase escape clears what is left of a longer earlier line.
  const QString line = QStringLiteral("\r%1%2 %3 %4%  run %5 %6%%7\x1b[K")
                           .arg(count)
                           .arg(name, -30)
                           .arg(Bar(filePercent_, 16))
                           .arg(filePercent_, 3)
                           .arg(Bar(overallPercent_, 16))
                           .arg(overallPercent_, 3)
                           .arg(left);
  std::fputs(line.toLocal8Bit().constData(), out_);
  std::fflush(out_);
  progressShown_ = true;
}

void TCliRunView::ClearProgress() {
  if (!progressShown_) return;
  // Erases the line and leaves the cursor at its start, so the next text starts at column one.
  std::fputs("\r\x1b[K", out_);
  progressShown_ = false;
}

}  // namespace vorlind::cli
