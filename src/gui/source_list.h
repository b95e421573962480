#pragma once

#include <QListWidget>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;

namespace vorlind {

// LboxSrcPath: the files and folders of the next run, one full path an entry, in the order
// added, duplicates kept. Fills from the file dialog, the folder browser, a pasted file list and
// drops (through AddSourcePath); shows a red hint while empty. Lives in the main thread.
class TSourceList : public QListWidget {
  Q_OBJECT

 public:
  explicit TSourceList(QWidget* parent = nullptr);

  QStringList Entries() const;
  void AddSourcePath(const QString& path);

  // The dialogs, replaceable so that tests need no user: each returns what was chosen
  // (nothing when cancelled).
  std::function<QStringList(QWidget*)> ChooseFiles;
  std::function<QString(QWidget*)> ChooseFolder;

  QMenu* ContextMenu() const { return JvPopupMenu1_; }
  QAction* PasteAction() const { return Pastefilesandfolders1_; }

  static const char* const kHint;
  // The hint's font: Arial or its metric twin, shrunk until the hint fits HintRoom().
  QFont HintFont() const;
  int HintRoom() const;
  // The add-files dialog's choices: the four known types first, then every audio type.
  static QString FileFilter();

 public slots:
  void AddFilesClick();
  void AddFoldersClick();
  void Pastefilesandfolders1Click();
  void RemoveClick();
  void RemovaAllClick();
  void SelectAll1Click();
  void Unselectall1Click();
  void Invertselection1Click();
  void JvPopupMenu1Popup();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QMenu* JvPopupMenu1_ = nullptr;
  QAction* Pastefilesandfolders1_ = nullptr;
};

}  // namespace vorlind
