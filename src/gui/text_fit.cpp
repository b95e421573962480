/*
 * Shrinks the fonts of captions that would otherwise be cut off in their fixed-size widgets.
 * FitCaptions visits every descendant of a window and skips those flagged vorlindFreeText. For
 * each label, check box, button, group box or combo box, it works out how many pixels the caption
 * may use. ShrinkFont then lowers the pixel size one step at a time until the widest text fits or
 * 7 pixels is reached; a widget whose text already fits keeps its font.
 */
#include "gui/text_fit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace vorlind {
namespace {

// Below this a caption is no longer readable; it stays cut rather than shrink further.
constexpr int kSmallestPixels = 7;

// Trailing blanks belong to a few captions ("Delete source file ") but show nothing.
QString Shown(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

int Widest(const QFont& font, const QStringList& texts) {
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const QString& text : texts)
    widest = std::max(widest, metrics.size(Qt::TextShowMnemonic, Shown(text)).width());
  return widest;
}

void ShrinkFont(QWidget* widget, const QStringList& texts, int room) {
  QFont font = widget->font();
  if (Widest(font, texts) <= room) return;
  // A font set in points has no pixel size (-1), so the resolved size comes from QFontInfo;
  // setPixelSize afterwards makes the font pixel-based.
  int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  while (pixels > kSmallestPixels && Widest(font, texts) > room) font.setPixelSize(--pixels);
  widget->setFont(font);
}

// The first sibling to the right that shares a row with widget ends widget's room there.
int RoomToNeighbour(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  if (!parent) return widget->width();
  const QRect own = widget->geometry();
  // With no neighbour on its row, the room runs to the parent's right edge.
  int room = parent->width() - own.x();
  for (const QObject* child : parent->children()) {
    const auto* sibling = qobject_cast<const QWidget*>(child);
    if (!sibling || sibling == widget || sibling->isWindow() || sibling->isHidden()) continue;
    const QRect other = sibling->geometry();
    // Rows overlap when the vertical ranges intersect; e.g. a label at y 9..21 and a sibling at y
    // 20..40 share a row.
    const bool sameRow = other.top() <= own.bottom() && other.bottom() >= own.top();
    // The -1 leaves one pixel of gap before the neighbour.
    if (sameRow && other.x() > own.x()) room = std::min(room, other.x() - own.x() - 1);
  }
  return room;
}

void FitLabel(QLabel* label) {
  // Empty captions, word-wrapped labels and pictures are left as they are.
  if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull()) return;
  const int limit = RoomToNeighbour(label);
  // A label that reaches past its neighbour is narrowed first; its font then shrinks to that width
  // less its frame and margins.
  if (label->width() > limit) label->resize(limit, label->height());
  const int margins = label->width() - label->contentsRect().width() + 2 * label->margin();
  ShrinkFont(label, {label->text()}, label->width() - margins);
}

void FitCheckBox(QCheckBox* box) {
  QStyleOptionButton option;
  option.initFrom(box);
  option.text = box->text();
  const QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
  ShrinkFont(box, {box->text()}, text.width());
}

void FitButton(QPushButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  const QRect contents =
      button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  // An icon takes its width plus 4 pixels of spacing from the text's room.
  const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
  ShrinkFont(button, {button->text()}, contents.width() - icon);
}

void FitGroupTitle(QGroupBox* group) {
  // The title sits between the frame's rounded ends.
  ShrinkFont(group, {group->title()}, group->width() - 16);
}

QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

}  // namespace

void FitListItems(QComboBox* list, const QStringList& texts) {
  QStyleOptionComboBox option;
  option.initFrom(list);
  const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, list);
  // Every item counts, so the widest one sets the font, with 2 pixels spare inside the edit field.
  ShrinkFont(list, texts, field.width() - 2);
}

void FitCaptions(QWidget* root) {
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (widget->property("vorlindFreeText").toBool()) continue;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      FitLabel(label);
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      FitCheckBox(box);
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      FitButton(button);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      FitGroupTitle(group);
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
      FitListItems(list, Items(list));
    }
  }
}

}  // namespace vorlind
