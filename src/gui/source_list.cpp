/*
 * Implements the main window's source list: a list widget holding one path per entry, filled by
 * dialogs, the clipboard and AddSourcePath, and trimmed by removal and selection commands. A
 * right-button release opens its own menu instead of a Qt context-menu event, while Insert and
 * Delete add a folder and remove the selection. Each time the menu opens, the paste item is
 * enabled only if the clipboard holds files. While the list is empty, its own painting draws a red
 * hint whose font shrinks to the viewport's width.
 */
#include "gui/source_list.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include "core/batch/file_types.h"
#include "gui/file_catcher.h"

namespace vorlind {

const char* const TSourceList::kHint = "Drag audio files and folders here";

QString TSourceList::FileFilter() {
  return QStringLiteral(
             "All Known Media Files (*.m4a *.ogg *.wav *.aac);;AAC (*.m4a);;Ogg Vorbis (*.ogg);;"
             "Wave (Microsoft) (*.wav);;AAC (*.aac);;MP3 (*.mp3);;FLAC (*.flac);;Opus (*.opus);;"
             "WMA (*.wma);;All audio files (") +
         FileTypePatterns(kTypesAllAudio).join(QLatin1Char(' ')) + QLatin1Char(')');
}

TSourceList::TSourceList(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("LboxSrcPath"));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSortingEnabled(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  // The main window takes drops anywhere on it; the list lets them pass up.
  setAcceptDrops(false);

  ChooseFiles = [](QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(FileFilter());
    dialog.setOption(QFileDialog::ReadOnly, false);
    // Cancelling gives an empty list, so AddFilesClick adds nothing.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
  };
  ChooseFolder = [](QWidget* owner) {
    return QFileDialog::getExistingDirectory(
        owner, QStringLiteral("Please, add the source folder with music."));
  };

  JvPopupMenu1_ = new QMenu(this);
  JvPopupMenu1_->setObjectName(QStringLiteral("JvPopupMenu1"));
  JvPopupMenu1_->addAction(QStringLiteral("Add files..."), this, &TSourceList::AddFilesClick);
  JvPopupMenu1_->addAction(QStringLiteral("Add folder..."), this, &TSourceList::AddFoldersClick);
  Pastefilesandfolders1_ = JvPopupMenu1_->addAction(QStringLiteral("Paste files and folders"), this,
                                                    &TSourceList::Pastefilesandfolders1Click);
  // Starts disabled; JvPopupMenu1Popup decides again each time the menu opens.
  Pastefilesandfolders1_->setEnabled(false);
  JvPopupMenu1_->addSeparator();
  JvPopupMenu1_->addAction(QStringLiteral("Select all"), this, &TSourceList::SelectAll1Click);
  JvPopupMenu1_->addAction(QStringLiteral("Unselect all"), this, &TSourceList::Unselectall1Click);
  JvPopupMenu1_->addAction(QStringLiteral("Invert selection"), this,
                           &TSourceList::Invertselection1Click);
  JvPopupMenu1_->addSeparator();
  JvPopupMenu1_->addAction(QStringLiteral("Remove selected item(s)  from list"), this,
                           &TSourceList::RemoveClick);
  JvPopupMenu1_->addSeparator();
  JvPopupMenu1_->addAction(QStringLiteral("Clear list"), this, &TSourceList::RemovaAllClick);
  connect(JvPopupMenu1_, &QMenu::aboutToShow, this, &TSourceList::JvPopupMenu1Popup);
}

QStringList TSourceList::Entries() const {
  QStringList entries;
  for (int i = 0; i < count(); ++i) entries << item(i)->text();
  return entries;
}

void TSourceList::AddSourcePath(const QString& path) {
  addItem(path);
  // Repainting makes the empty-list hint disappear once the first path arrives.
  viewport()->update();
}

void TSourceList::AddFilesClick() {
  for (const QString& file : ChooseFiles(window())) {
    // Chosen paths that no longer exist are dropped; duplicates of existing entries are still
    // added.
    if (QFileInfo::exists(file)) AddSourcePath(file);
  }
}

void TSourceList::AddFoldersClick() {
  const QString folder = ChooseFolder(window());
  // An empty string means the folder browser was cancelled.
  if (!folder.isEmpty()) AddSourcePath(folder);
}

void TSourceList::Pastefilesandfolders1Click() {
  QClipboard* clipboard = QApplication::clipboard();
  const TFileCatcher catcher(clipboard->mimeData());
  for (int i = 0; i < catcher.FileCount(); ++i) AddSourcePath(catcher.FileAt(i));
  Pastefilesandfolders1_->setEnabled(false);
  // The clipboard is emptied after the paste, so the same list cannot be pasted twice; the action
  // is disabled to match.
  clipboard->clear();
}

void TSourceList::JvPopupMenu1Popup() {
  Pastefilesandfolders1_->setEnabled(TFileCatcher::HasFiles(QApplication::clipboard()->mimeData()));
}

void TSourceList::RemoveClick() {
  // Walks backwards so that taking an item does not shift the indices still to visit; e.g.
  // removing row 1 of 3 leaves row 0 where it was.
  for (int i = count() - 1; i >= 0; --i) {
    if (item(i)->isSelected()) delete takeItem(i);
  }
  viewport()->update();
}

void TSourceList::RemovaAllClick() {
  clear();
  // Repainting brings back the hint now that the list is empty.
  viewport()->update();
}

void TSourceList::SelectAll1Click() {
  for (int i = 0; i < count(); ++i) item(i)->setSelected(true);
}

void TSourceList::Unselectall1Click() {
  for (int i = 0; i < count(); ++i) item(i)->setSelected(false);
}

void TSourceList::Invertselection1Click() {
  for (int i = 0; i < count(); ++i) item(i)->setSelected(!item(i)->isSelected());
}

void TSourceList::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Insert:
      AddFoldersClick();
      return;
    case Qt::Key_Delete:
      RemoveClick();
      return;
    default:
      QListWidget::keyPressEvent(event);
  }
}

void TSourceList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // Opens the menu at the release point, mapped from viewport to screen coordinates.
    JvPopupMenu1_->popup(viewport()->mapToGlobal(event->position().toPoint()));
    return;
  }
  QListWidget::mouseReleaseEvent(event);
}

QFont TSourceList::HintFont() const {
  QFont font(QStringLiteral("Arial"));
  font.setFamilies(
      {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(18);
  font.setBold(true);
  // Where neither is installed, a wider stand-in would cut the hint off: shrink it to fit.
  const QString hint = QString::fromLatin1(kHint);
  // Steps down one point at a time and never goes below 8 points, even if the hint still does not
  // fit.
  while (font.pointSize() > 8 && QFontMetrics(font).horizontalAdvance(hint) > HintRoom()) {
    font.setPointSize(font.pointSize() - 1);
  }
  return font;
}

// 16 pixels of margin on each side, matching the hint's x of 16.
int TSourceList::HintRoom() const { return viewport()->width() - 2 * 16; }

void TSourceList::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  // Drawn after the base painting, and only while there are no items.
  if (count() > 0) return;
  // The hint is part of the list's own painting: it shows exactly while the list is empty.
  QPainter painter(viewport());
  const QFont font = HintFont();
  painter.setFont(font);
  painter.setPen(Qt::red);
  // drawText places text by its baseline, so adding the ascent puts the top of the hint 60 pixels
  // down.
  painter.drawText(QPoint(16, 60) + QPoint(0, painter.fontMetrics().ascent()),
                   QString::fromLatin1(kHint));
}

}  // namespace vorlind
