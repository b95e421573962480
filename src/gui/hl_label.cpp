/*
 * Makes a QLabel act like a link. Entering and leaving swap the palette's text colour and emit
 * MouseOver or MouseOut. A left-button release inside the label emits Clicked, then opens
 * TargetFor of the caption through Opener.
 */
#include "gui/hl_label.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QFileInfo>
#include <QMouseEvent>

namespace vorlind {

THLLabel::THLLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  setCursor(Qt::PointingHandCursor);
  // Plain text stops a caption that contains markup characters from being read as rich text.
  setTextFormat(Qt::PlainText);
  Opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void THLLabel::SetLType(TLType type) {
  lType_ = type;
  QFont styled = font();
  styled.setBold(false);
  styled.setItalic(false);
  styled.setStrikeOut(false);
  styled.setUnderline(type != TLType::Normal);
  setFont(styled);
}

void THLLabel::SetTextColour(const QColor& colour) {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, colour);
  setPalette(colours);
}

QString THLLabel::About() const { return QStringLiteral("THLLabel 1.0 for Vorlind, (C) Kestrune"); }

QUrl THLLabel::TargetFor(TLType type, const QString& caption) {
  // fromUserInput adds a scheme to a bare host name. Mail puts mailto: in front of the caption.
  // Exe resolves a relative path against the current directory.
  switch (type) {
    case TLType::Normal:
      return {};
    case TLType::URL:
      return QUrl::fromUserInput(caption);
    case TLType::Mail:
      return QUrl(QStringLiteral("mailto:") + caption);
    case TLType::Exe:
      return QUrl::fromLocalFile(QFileInfo(caption).absoluteFilePath());
  }
  return {};
}

void THLLabel::enterEvent(QEnterEvent* event) {
  mouseOver_ = true;
  SetTextColour(fontColorIn_);
  emit MouseOver(this);
  QLabel::enterEvent(event);
}

void THLLabel::leaveEvent(QEvent* event) {
  mouseOver_ = false;
  SetTextColour(fontColorOut_);
  emit MouseOut(this);
  QLabel::leaveEvent(event);
}

void THLLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A release outside the label, such as after dragging off it, is ignored.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  emit Clicked();
  const QUrl target = TargetFor(lType_, text());
  // Normal gives an empty URL, so only Clicked is emitted and nothing is opened.
  if (target.isValid() && !target.isEmpty() && Opener) Opener(target);
}

}  // namespace vorlind
