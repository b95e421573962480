/*
 * Tests the source list and the clipboard reader behind it. TFileCatcher turns drag or clipboard
 * data into local paths. TSourceList adds entries through its ChooseFiles and ChooseFolder
 * callbacks, handles the selection, removal and paste commands and the Insert and Delete keys,
 * paints a red hint while empty, and builds the Add Files dialog filter. The tests swap the
 * dialogs for lambdas that capture local variables, so changing those variables between clicks
 * changes what the next "dialog" returns. UriList builds input data and Selected reads the
 * selection back.
 */
#include "gui/source_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "core/batch/file_types.h"
#include "gui/file_catcher.h"
#include "support/qt_print.h"

namespace vorlind {
namespace {

// Builds a uri-list payload from plain paths. The caller owns the returned object; the paste test
// hands it to the clipboard, which takes it over.
QMimeData* UriList(const QStringList& paths) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data->setUrls(urls);
  return data;
}

// Returns the texts of the selected rows in list order, so comparisons also check order. For
// example, after inverting rows 0 and 2 of five, it returns 2, 4 and 5.
QStringList Selected(const TSourceList& list) {
  QStringList rows;
  for (int i = 0; i < list.count(); ++i) {
    if (list.item(i)->isSelected()) rows << list.item(i)->text();
  }
  return rows;
}

TEST(FileCatcher, ReadsLocalFilesOfUriListsAndGnomeCopies) {
  QMimeData uris;
  // Only two of the three URLs count, because the web address is not a local file. The space and
  // the non-Latin name must come back decoded, exactly as given.
  uris.setUrls({QUrl::fromLocalFile("/m/a b.ogg"), QUrl("https://example.org/x.ogg"),
                QUrl::fromLocalFile("/m/日本")});
  const TFileCatcher fromUris(&uris);
  ASSERT_EQ(fromUris.FileCount(), 2);
  EXPECT_EQ(fromUris.FileAt(0), "/m/a b.ogg");
  EXPECT_EQ(fromUris.FileAt(1), "/m/日本");

  QMimeData gnome;
  // In this copy format the first line names the operation and the next lines are percent-encoded
  // file URLs. The %20 must come back as a space in the second path.
  gnome.setData("x-special/gnome-copied-files", "copy\nfile:///m/one.wav\nfile:///m/two%20x.wav\n");
  const TFileCatcher fromGnome(&gnome);
  ASSERT_EQ(fromGnome.FileCount(), 2);
  EXPECT_EQ(fromGnome.FileAt(1), "/m/two x.wav");

  QMimeData text;
  // Plain text that looks like a path is not a file list. HasFiles must also accept a null pointer
  // and answer false.
  text.setText("/m/not-a-file-list.ogg");
  EXPECT_FALSE(TFileCatcher::HasFiles(&text));
  EXPECT_FALSE(TFileCatcher::HasFiles(nullptr));
}

TEST(SourceList, AddsThroughTheDialogsKeepingOrderAndDuplicates) {
  QTemporaryDir dir;
  for (const char* name : {"a.ogg", "b.wav"}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  TSourceList list;
  // The middle path does not exist on disk, so only a.ogg and b.wav from these three choices
  // become entries.
  QStringList chosenFiles = {dir.filePath("a.ogg"), dir.filePath("typed-by-hand.ogg"),
                             dir.filePath("b.wav")};
  QString chosenFolder = dir.path();
  list.ChooseFiles = [&](QWidget*) { return chosenFiles; };
  list.ChooseFolder = [&](QWidget*) { return chosenFolder; };

  list.AddFilesClick();
  // Adding the same folder twice keeps both copies, and the entries follow the order of the
  // clicks.
  list.AddFoldersClick();
  list.AddFoldersClick();
  EXPECT_EQ(list.Entries(),
            QStringList({dir.filePath("a.ogg"), dir.filePath("b.wav"), dir.path(), dir.path()}));

  chosenFiles.clear();  // cancelled dialogs add nothing
  chosenFolder.clear();
  list.AddFilesClick();
  list.AddFoldersClick();
  EXPECT_EQ(list.count(), 4);

  // Insert opens the folder browser, as the menu entry does.
  chosenFolder = "/music";
  QTest::keyClick(&list, Qt::Key_Insert);
  EXPECT_EQ(list.Entries().last(), "/music");
}

TEST(SourceList, SelectionCommandsAndRemoval) {
  TSourceList list;
  for (const char* entry : {"1", "2", "3", "4", "5"}) list.AddSourcePath(entry);
  list.item(0)->setSelected(true);
  list.item(2)->setSelected(true);
  // Rows 1 and 3 are selected, so inverting selects 2, 4 and 5. Delete then removes exactly those
  // rows, leaving 1 and 3.
  list.Invertselection1Click();
  EXPECT_EQ(Selected(list), QStringList({"2", "4", "5"}));
  QTest::keyClick(&list, Qt::Key_Delete);
  EXPECT_EQ(list.Entries(), QStringList({"1", "3"}));
  list.SelectAll1Click();
  EXPECT_EQ(Selected(list), QStringList({"1", "3"}));
  list.Unselectall1Click();
  EXPECT_TRUE(Selected(list).isEmpty());
  list.RemoveClick();  // nothing selected: nothing removed
  EXPECT_EQ(list.count(), 2);
  list.RemovaAllClick();
  EXPECT_EQ(list.count(), 0);
}

TEST(SourceList, PasteTakesTheClipboardFileListAndEmptiesIt) {
  TSourceList list;
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->setMimeData(UriList({"/m/one.ogg", "/m/two.ogg"}));
  // The enabled state of the paste action is read after the popup handler runs. After a paste, the
  // action is disabled and the clipboard no longer holds files.
  list.JvPopupMenu1Popup();
  EXPECT_TRUE(list.PasteAction()->isEnabled());
  list.Pastefilesandfolders1Click();
  EXPECT_EQ(list.Entries(), QStringList({"/m/one.ogg", "/m/two.ogg"}));
  EXPECT_FALSE(list.PasteAction()->isEnabled());
  EXPECT_FALSE(TFileCatcher::HasFiles(clipboard->mimeData()));

  // With plain text on the clipboard, paste stays disabled and a paste click adds nothing.
  clipboard->setText("just text");
  list.JvPopupMenu1Popup();
  EXPECT_FALSE(list.PasteAction()->isEnabled());
  list.Pastefilesandfolders1Click();
  EXPECT_EQ(list.count(), 2);
}

TEST(SourceList, ShowsTheRedHintOnlyWhileEmpty) {
  TSourceList list;
  list.resize(415, 161);
  auto redPixels = [&] {
    const QImage image = list.grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // A pixel counts as red when its red channel is above 200 and both green and blue are
        // below 60. More than 50 such pixels means the hint is drawn.
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
      }
    return red;
  };
  EXPECT_GT(redPixels(), 50);
  list.AddSourcePath("/m/a.ogg");
  EXPECT_EQ(redPixels(), 0);
  list.RemovaAllClick();
  EXPECT_GT(redPixels(), 50);
}

TEST(SourceList, AddFilesDialogKeepsItsFiveChoicesFirstThenEveryAudioType) {
  const QStringList choices = TSourceList::FileFilter().split(";;");
  // The filter has ten choices: nine fixed ones, then one that gathers every audio pattern from
  // FileTypePatterns, joined by spaces.
  ASSERT_EQ(choices.size(), 10);
  EXPECT_EQ(choices.mid(0, 9),
            QStringList({"All Known Media Files (*.m4a *.ogg *.wav *.aac)", "AAC (*.m4a)",
                         "Ogg Vorbis (*.ogg)", "Wave (Microsoft) (*.wav)", "AAC (*.aac)",
                         "MP3 (*.mp3)", "FLAC (*.flac)", "Opus (*.opus)", "WMA (*.wma)"}));
  EXPECT_EQ(choices[9], "All audio files (" + FileTypePatterns(kTypesAllAudio).join(' ') + ")");
}

}  // namespace
}  // namespace vorlind
