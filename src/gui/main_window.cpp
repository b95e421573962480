/*
 * Builds the program's fixed-size main window by placing every control at fixed pixel positions,
 * and ties the option check boxes to rules that keep their marks and enabled states consistent.
 * The constructor creates the controls group by group, adds the status bar, freezes the window
 * size and fits the captions and preset list. The first setVisible places the frame from the
 * stored corner before the native window exists. The first showEvent then centres the window if
 * needed, restores the stored options, runs OnStartAudio and applies cbConvertClick's rules to the
 * restored marks. closeEvent hides the About dialogs, calls OnClosing and stores the options
 * unless the window never showed or the audio start failed.
 */
#include "gui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <climits>

#include "core/batch/file_types.h"
#include "core/engine/formats.h"
#include "gui/about_dialog.h"
#include "gui/about_lame_dialog.h"
#include "gui/artwork.h"
#include "gui/file_catcher.h"
#include "gui/hl_label.h"
#include "gui/main_settings.h"
#include "gui/source_list.h"
#include "gui/text_fit.h"
#include "gui/web_links.h"
#include "gui/window_style.h"

namespace vorlind {
namespace {

// The status bar takes its 20 pixels from this height, so the client widget is 474 high and the
// toolbar's top lands at 494 - 20 - 26 = 448.
constexpr int kClientWidth = 434;
constexpr int kClientHeight = 494;
constexpr int kStatusBarHeight = 20;
// Serves as both the lowest value the size box accepts and its starting value, so a fresh box
// shows 20.
constexpr int kMinimumSize = 20;

// The idle status text, put back whenever the link or a toolbar button loses the mouse.
const QString kReady = QStringLiteral("Ready");
// The destination field's starting text; SaveSettings stores the field exactly as shown, so this
// text is stored when no folder was ever chosen.
const QString kSelectFolder = QStringLiteral("  Select folder.");

// A negative width means the widget sizes itself to its content and is only moved; otherwise it
// gets the full rectangle. It returns the same typed pointer, so a call can be assigned straight
// to a member.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, int x, int y, int w = -1, int h = -1) {
  widget->setObjectName(QString::fromLatin1(name));
  if (w < 0) {
    widget->adjustSize();
    widget->move(x, y);
  } else {
    widget->setGeometry(x, y, w, h);
  }
  return widget;
}

// Without a width, Place sizes the label to its text; bold is set on a copy of the label's own
// font so the window style's font family and size are kept.
QLabel* MakeLabel(QWidget* parent, const QString& text, const char* name, int x, int y,
                  bool bold = false) {
  auto* label = new QLabel(text, parent);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return Place(label, name, x, y);
}

// Lists that cannot be typed into: a plain QComboBox is not editable.
QComboBox* MakeList(QWidget* parent, const QStringList& items, const char* name, int x, int y,
                    int w, int h) {
  auto* list = new QComboBox(parent);
  list->addItems(items);
  // At most 16 items show in the open list before it scrolls.
  list->setMaxVisibleItems(16);
  return Place(list, name, x, y, w, h);
}

QCheckBox* MakeCheck(QWidget* parent, const QString& caption, const char* name, int x, int y, int w,
                     int h) {
  return Place(new QCheckBox(caption, parent), name, x, y, w, h);
}

// False for a missing value, a negative index or one past the end: with three items, 0 to 2 pass
// and 3 fails.
bool IndexInList(const std::optional<int>& index, const QComboBox* list) {
  return index && *index >= 0 && *index < list->count();
}

}  // namespace

TfmMain::TfmMain(QString programFolder, OpenCommandLookup openCommand, QWidget* parent)
    : QMainWindow(parent),
      programFolder_(std::move(programFolder)),
      openCommand_(std::move(openCommand)) {
  setObjectName(QStringLiteral("fmMain"));
  setWindowTitle(QStringLiteral("Vorlind"));
  setWindowIcon(TArtwork::AppIcon());
  // A single fixed border: it can be minimised, not resized or maximised.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  ApplyWindowStyle(this, WindowFont(QStringLiteral("Tahoma"), 11));
  // A public member, so the default desktop opener can be replaced before any link, toolbar button
  // or help command is used.
  OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  // The client area is a fixed 434 by 474; the status bar below it is fixed separately, so
  // sizeHint adds up to the whole window.
  client->setFixedSize(kClientWidth, kClientHeight - kStatusBarHeight);
  setCentralWidget(client);

  // The option controls must exist before the constructor's end, which reads cbCodecs_ and
  // cbBitRate_ to size the preset list.
  CreateSourceControls(client);
  CreateOptionControls(client);
  CreateDestinationControls(client);
  CreateLinkAndToolbar(client);
  CreateMenu();

  auto* statusBar = new QStatusBar(this);
  statusBar->setObjectName(QStringLiteral("StatusBar1"));
  statusBar->setSizeGripEnabled(false);
  statusBar->setFixedSize(kClientWidth, kStatusBarHeight);
  statusPanel_ = new QLabel(kReady, statusBar);
  statusPanel_->setObjectName(QStringLiteral("StatusPanel"));
  statusPanel_->setTextFormat(Qt::PlainText);
  statusPanel_->setProperty("vorlindFreeText", true);  // descriptions, not a caption
  // Stretch 1 lets the one panel take the whole status bar width.
  statusBar->addWidget(statusPanel_, 1);
  setStatusBar(statusBar);

  // The window's size follows its fixed parts: client area, status bar and menu bar.
  setFixedSize(sizeHint());

  FitCaptions(client);
  // The preset list is refilled with every format and view: it fits the widest of them all.
  QStringList presets;
  // Every format index the list shows is tried; an index IsValidFormat rejects adds no labels.
  for (int format = 0; format < cbCodecs_->count(); ++format) {
    if (!IsValidFormat(format)) continue;
    presets << PresetLabels(format, false) << PresetLabels(format, true);
  }
  FitListItems(cbBitRate_, presets);
}

TfmMain::~TfmMain() = default;

void TfmMain::CreateSourceControls(QWidget* client) {
  auto* picture = new QLabel(client);
  picture->setPixmap(TArtwork::SourcePicture());
  Place(picture, "Image2", 9, 8, 16, 16);
  MakeLabel(client, QStringLiteral("Source :"), "lblSelectFrom", 28, 9, true);

  LboxSrcPath_ = Place(new TSourceList(client), "LboxSrcPath", 9, 29, 415, 161);
  LboxSrcPath_->setUniformItemSizes(true);

  // All three buttons share the row at y 196 and the size 93 by 25; only the caption, picture,
  // name and x differ.
  auto makeButton = [&](const QString& caption, const QPixmap& icon, const char* name, int x) {
    auto* button = new QPushButton(QIcon(icon), caption, client);
    return Place(button, name, x, 196, 93, 25);
  };
  BtnAddfiles_ =
      makeButton(QStringLiteral("&Add files..."), TArtwork::AddFilesPicture(), "BtnAddfiles", 130);
  BtnAddfolder_ = makeButton(QStringLiteral("&Add folder..."), TArtwork::AddFolderPicture(),
                             "BtnAddfolder", 227);
  BtnRemoveitem_ =
      makeButton(QStringLiteral("&Remove item"), TArtwork::RemovePicture(), "BtnRemoveitem", 323);
  // The buttons go straight to the source list's own slots; the window takes no part in adding or
  // removing items.
  connect(BtnAddfiles_, &QPushButton::clicked, LboxSrcPath_, &TSourceList::AddFilesClick);
  connect(BtnAddfolder_, &QPushButton::clicked, LboxSrcPath_, &TSourceList::AddFoldersClick);
  connect(BtnRemoveitem_, &QPushButton::clicked, LboxSrcPath_, &TSourceList::RemoveClick);
  // Files and folders dropped anywhere on the window go into the source list.
  setAcceptDrops(true);
}

void TfmMain::dragEnterEvent(QDragEnterEvent* event) {
  // The drag is refused when the data carries no files, so the drop cursor never shows for plain
  // text.
  if (TFileCatcher::HasFiles(event->mimeData())) event->acceptProposedAction();
}

void TfmMain::dragMoveEvent(QDragMoveEvent* event) {
  // The same test on every move keeps the drop allowed across the whole window.
  if (TFileCatcher::HasFiles(event->mimeData())) event->acceptProposedAction();
}

// Each file the catcher reports is added in its order; data with no files adds nothing but is
// still accepted.
void TfmMain::dropEvent(QDropEvent* event) {
  const TFileCatcher catcher(event->mimeData());
  for (int i = 0; i < catcher.FileCount(); ++i) LboxSrcPath_->AddSourcePath(catcher.FileAt(i));
  event->acceptProposedAction();
}

// setChecked from code emits no clicked signal, so this method repeats cbShuffleClick's unticked
// branch itself; Shuffle's own enabled state is left as it is.
void TfmMain::ForceOrderedMode() {
  cbShuffle_->setChecked(false);
  EditMax_->setEnabled(false);
  lblResultSize_->setEnabled(false);
  cbKeepStructure_->setEnabled(true);
}

void TfmMain::CreateOptionControls(QWidget* client) {
  MakeLabel(client, QStringLiteral("Select files : "), "lblFiletypes", 13, 227);
  cbFileTypes_ = MakeList(client, FileTypeItems(), "cbFileTypes", 12, 245, 180, 21);
  // The list starts on kTypesAllKnown; a stored index replaces it only when it is inside the list.
  cbFileTypes_->setCurrentIndex(kTypesAllKnown);

  cbConvert_ = MakeCheck(client, QStringLiteral("Convert into :"), "cbConvert", 236, 224, 180, 19);
  cbCodecs_ = MakeList(client, FormatItems(), "cbCodecs", 236, 245, 180, 21);
  cbCodecs_->setCurrentIndex(kDefaultFormat);

  lblResultSize_ =
      MakeLabel(client, QStringLiteral("Resulting size (MB) :"), "lblResultSize", 14, 272);
  EditMax_ = Place(new QSpinBox(client), "EditMax", 12, 290, 180, 21);
  // Any whole number from 20 up to the largest int is accepted.
  EditMax_->setRange(kMinimumSize, INT_MAX);
  EditMax_->setSingleStep(1);
  EditMax_->setValue(kMinimumSize);
  EditMax_->setAlignment(Qt::AlignRight);
  // Leaving the box with a value below the minimum raises it to the minimum.
  EditMax_->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  // Key presses on the box go through eventFilter to JvSpinEdit1KeyPress.
  EditMax_->installEventFilter(this);

  MakeLabel(client, QStringLiteral("Output bitrate :"), "lblOutputBitrate", 235, 272);
  // The first labels belong to the default format in the basic view, which matches the unticked
  // "More bitrate settings".
  cbBitRate_ =
      MakeList(client, PresetLabels(kDefaultFormat, false), "cbBitRate", 236, 290, 180, 21);
  cbBitRate_->setCurrentIndex(0);

  cbShuffle_ = MakeCheck(client, QStringLiteral("Shuffle files"), "cbShuffle", 11, 317, 178, 18);
  // Shuffle starts ticked while Keep structure starts enabled; the first showing's cbConvertClick
  // brings the two into line.
  cbShuffle_->setChecked(true);
  cbExpView_ =
      MakeCheck(client, QStringLiteral("More bitrate settings"), "cbExpView", 236, 317, 180, 18);
  cbDeleteSource_ =
      MakeCheck(client, QStringLiteral("Delete source file "), "cbDeleteSource", 11, 341, 178, 18);
  cbKeepStructure_ = MakeCheck(client, QStringLiteral("Keep structure of source folders"),
                               "cbKeepStructure", 235, 341, 178, 18);

  // clicked (not toggled): only the user's click runs a rule, never a mark set from code.
  connect(cbConvert_, &QCheckBox::clicked, this, &TfmMain::cbConvertClick);
  connect(cbShuffle_, &QCheckBox::clicked, this, &TfmMain::cbShuffleClick);
  connect(cbKeepStructure_, &QCheckBox::clicked, this, &TfmMain::cbKeepStructureClick);
  connect(cbExpView_, &QCheckBox::clicked, this, &TfmMain::cbExpViewClick);
  // activated fires only when the user chooses an item, never on setCurrentIndex from code.
  connect(cbCodecs_, &QComboBox::activated, this, &TfmMain::cbCodecsChange);
}

void TfmMain::CreateDestinationControls(QWidget* client) {
  MakeLabel(client, QStringLiteral("Save to folder:"), "lblSaveInFolder", 13, 361, true);
  edtRezPath_ = Place(new QLineEdit(client), "edtRezPath", 12, 378, 314, 21);
  // Only the folder browser fills the field; the user may still select and copy its text.
  edtRezPath_->setReadOnly(true);
  edtRezPath_->setAcceptDrops(false);  // a drop reaches the window and goes to the source list
  const QString hint = QStringLiteral("Press button to select the destination folder");
  edtRezPath_->setToolTip(hint);
  QAction* browse =
      edtRezPath_->addAction(QIcon(TArtwork::FolderPicture()), QLineEdit::TrailingPosition);
  browse->setObjectName(QStringLiteral("edtRezPathBrowse"));
  browse->setToolTip(hint);
  connect(browse, &QAction::triggered, this, &TfmMain::BrowseDestination);
  // Shown until the folder browser or a restored path replaces it.
  edtRezPath_->setText(kSelectFolder);

  MakeLabel(client, QStringLiteral("If output file exists: "), "Label1", 15, 405);
  cbOverwriting_ =
      MakeList(client,
               {QStringLiteral("Create new file"), QStringLiteral("Overwrite existing file"),
                QStringLiteral("Skip file")},
               "cbOverwriting", 112, 401, 215, 21);
  // ReadRunOptions passes the index itself as OverwritePolicy, so the order of these three items
  // is the policy numbering.
  cbOverwriting_->setCurrentIndex(kCreateNewFile);

  // The leading spaces keep the caption clear of the picture, which the right-to-left direction
  // below places on the caption's right.
  BtnProcess_ = Place(new QPushButton(QStringLiteral("    &Process"), client), "BtnProcess", 333,
                      378, 89, 45);
  BtnProcess_->setIcon(QIcon(TArtwork::ProcessPicture()));
  BtnProcess_->setIconSize(QSize(24, 24));
  // Right to left puts the picture to the right of the caption.
  BtnProcess_->setLayoutDirection(Qt::RightToLeft);
  BtnProcess_->setToolTip(QStringLiteral("Press here to start processing files"));
  connect(BtnProcess_, &QPushButton::clicked, this, &TfmMain::BtnProcessClick);
}

void TfmMain::CreateLinkAndToolbar(QWidget* client) {
  lbl1_ =
      new THLLabel(QStringLiteral("Need to convert more audio formats? Visit Kestrune!"), client);
  Place(lbl1_, "lbl1", 30, 429, 373, 16);
  lbl1_->setFont(WindowFont(QStringLiteral("Tahoma"), 13));
  lbl1_->SetLType(THLLabel::TLType::Normal);
  lbl1_->SetTextColour(Qt::blue);
  lbl1_->SetFontColorIn(QColor(0, 0, 128));
  lbl1_->SetFontColorOut(Qt::blue);
  lbl1_->setAlignment(Qt::AlignCenter);
  connect(lbl1_, &THLLabel::Clicked, this, &TfmMain::lbl1Click);
  // While the mouse is over the link, the status bar shows the home page address; MouseOut puts
  // "Ready" back.
  connect(lbl1_, &THLLabel::MouseOver, this,
          [this] { SetStatusText(QString::fromLatin1(web_links::kHomePage)); });
  connect(lbl1_, &THLLabel::MouseOut, this, [this] { SetStatusText(kReady); });

  // Anchored to the bottom of the client area across its full width, at y 448.
  jvtlbr1_ = Place(new QToolBar(client), "jvtlbr1", 0, kClientHeight - kStatusBarHeight - 26,
                   kClientWidth, 26);
  jvtlbr1_->setMovable(false);
  jvtlbr1_->setFloatable(false);
  jvtlbr1_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  jvtlbr1_->setIconSize(QSize(16, 16));
  // The toolbar holds three product buttons, with separators before the second and third, so the
  // object names run btn1, btn3, btn4, btn5, btn2.
  const char* buttonNames[3] = {"btn1", "btn4", "btn2"};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) jvtlbr1_->addSeparator()->setObjectName(i == 1 ? "btn3" : "btn5");
    // Indexes 0 to 2 are read, so kProducts must have at least three entries.
    const web_links::TProductLink& product = web_links::kProducts[i];
    QAction* action = jvtlbr1_->addAction(QIcon(TArtwork::ProductPicture(i)),
                                          QString::fromLatin1(product.Caption));
    action->setObjectName(QString::fromLatin1(buttonNames[i]));
    const QUrl page(QString::fromLatin1(product.Page));
    // The page is captured by value, so each action opens its own product page after the loop has
    // moved on.
    connect(action, &QAction::triggered, this, [this, page] { OpenUrl(page); });
    QWidget* button = jvtlbr1_->widgetForAction(action);
    button->setObjectName(QString::fromLatin1(buttonNames[i]) + QStringLiteral("Button"));
    // eventFilter recognises a toolbar button by this property and shows its text in the status
    // bar.
    button->setProperty("vorlindDescription", QString::fromLatin1(product.Description));
    button->installEventFilter(this);
  }
}

void TfmMain::CreateMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("N1"));
  // Ctrl+E closes through NExitClick, so the options are stored as on any close.
  QAction* exit = file->addAction(QStringLiteral("&Exit"), QKeySequence(Qt::CTRL | Qt::Key_E), this,
                                  &TfmMain::NExitClick);
  exit->setObjectName(QStringLiteral("NExit"));
  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("N2"));
  QAction* helpFile =
      help->addAction(QStringLiteral("Help"), QKeySequence(Qt::Key_F1), this, &TfmMain::NHelpClick);
  helpFile->setObjectName(QStringLiteral("NHelp"));
  help->addAction(QStringLiteral("About Lame"), this, &TfmMain::NAboutLameClick)
      ->setObjectName(QStringLiteral("NAboutLame"));
  help->addAction(QStringLiteral("About..."), this, &TfmMain::NAboutClick)
      ->setObjectName(QStringLiteral("NAbout"));
  QMenu* fill = bar->addMenu(QStringLiteral("Fi&ll"));
  fill->setObjectName(QStringLiteral("NFill"));
  // The Fill marks are checkable actions with no handlers; only ReadRunOptions and SaveSettings
  // read them, and RestoreSettings sets them.
  const auto mark = [fill](const char* text, const char* name) {
    QAction* action = fill->addAction(QString::fromLatin1(text));
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(true);
    return action;
  };
  NFillTight_ = mark("Tight fill", "NFillTight");
  NFillSpread_ = mark("Spread over artists", "NFillSpread");
  NFillAlbums_ = mark("Whole albums", "NFillAlbums");
  NFillNoRepeats_ = mark("No repeats", "NFillNoRepeats");
}

// ---- Accessors ----

TRunOptions TfmMain::ReadRunOptions() const {
  TRunOptions options;
  options.FormatIndex = cbCodecs_->currentIndex();
  options.PresetIndex = cbBitRate_->currentIndex();
  options.ExpandedView = cbExpView_->isChecked();
  options.KeepStructure = cbKeepStructure_->isChecked();
  options.DeleteSource = cbDeleteSource_->isChecked();
  options.Shuffle = cbShuffle_->isChecked();
  options.OverwritePolicy = cbOverwriting_->currentIndex();
  options.Convert = cbConvert_->isChecked();
  options.FileTypesIndex = cbFileTypes_->currentIndex();
  // The box's text without prefix or suffix; parsing it is left to the run.
  options.SizeText = EditMax_->cleanText();
  options.FillTight = NFillTight_->isChecked();
  options.Spread = NFillSpread_->isChecked();
  options.WholeAlbums = NFillAlbums_->isChecked();
  options.NoRepeats = NFillNoRepeats_->isChecked();
  return options;
}

QStringList TfmMain::SourceEntries() const { return LboxSrcPath_->Entries(); }

QString TfmMain::DestinationText() const { return edtRezPath_->text(); }

void TfmMain::SetDestinationText(const QString& text) { edtRezPath_->setText(text); }

void TfmMain::SetStatusText(const QString& text) { statusPanel_->setText(text); }

QString TfmMain::StatusText() const { return statusPanel_->text(); }

// Depends on the process's working folder, not on programFolder_, so it changes with where the
// program was started.
QString TfmMain::HelpFilePath() { return QDir::currentPath() + QStringLiteral("/Vorlind.chm"); }

// ---- Option rules ----

void TfmMain::cbConvertClick() {
  // Converting re-enables every conversion control; Keep structure is offered only while Shuffle
  // is unticked. The size box is left as it is.
  if (cbConvert_->isChecked()) {
    cbCodecs_->setEnabled(true);
    cbBitRate_->setEnabled(true);
    cbShuffle_->setEnabled(true);
    cbExpView_->setEnabled(true);
    cbDeleteSource_->setEnabled(true);
    cbKeepStructure_->setEnabled(!cbShuffle_->isChecked());
    return;
  }
  // Copy mode: always shuffled up to the size budget, nothing converted.
  cbCodecs_->setEnabled(false);
  cbBitRate_->setEnabled(false);
  EditMax_->setEnabled(true);
  lblResultSize_->setEnabled(true);
  cbShuffle_->setEnabled(false);
  cbShuffle_->setChecked(true);
  cbExpView_->setChecked(false);
  cbExpView_->setEnabled(false);
  cbDeleteSource_->setChecked(false);
  cbDeleteSource_->setEnabled(false);
  // Called after "More bitrate settings" is cleared, so the preset list returns to the basic
  // labels with the first one selected.
  cbCodecsChange();
  // Shuffle was forced on above, so Keep structure is cleared and locked, as cbShuffleClick would
  // do.
  cbKeepStructure_->setChecked(false);
  cbKeepStructure_->setEnabled(false);
}

void TfmMain::cbShuffleClick() {
  // Shuffle and Keep structure exclude each other: ticking Shuffle clears and locks Keep
  // structure, while unticking it disables the size box and unlocks Keep structure.
  const bool shuffle = cbShuffle_->isChecked();
  EditMax_->setEnabled(shuffle);
  lblResultSize_->setEnabled(shuffle);
  if (shuffle) cbKeepStructure_->setChecked(false);
  cbKeepStructure_->setEnabled(!shuffle);
}

// Shuffle stays locked afterwards; within this file only cbConvertClick's converting branch
// enables it again.
void TfmMain::cbKeepStructureClick() {
  // Either way: the order of the folders is kept, so nothing may be shuffled.
  cbShuffle_->setChecked(false);
  cbShuffle_->setEnabled(false);
}

void TfmMain::cbExpViewClick() { cbCodecsChange(); }

void TfmMain::cbCodecsChange() {
  const int format = cbCodecs_->currentIndex();
  // An index IsValidFormat rejects leaves the preset list untouched.
  if (!IsValidFormat(format)) return;
  cbBitRate_->clear();
  cbBitRate_->addItems(PresetLabels(format, cbExpView_->isChecked()));
  // Selection always returns to the first preset, so a caller restoring a stored preset index must
  // set it after this call.
  cbBitRate_->setCurrentIndex(0);
}

// True lets the key through; eventFilter turns false into a consumed event.
bool TfmMain::JvSpinEdit1KeyPress(QKeyEvent* event) {
  // Tab and Shift+Tab move on; Ctrl and Alt combinations (select all, copy, paste) are editing
  // keys; the spin box itself refuses a pasted text that is not a number.
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) return true;
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return true;
  const QString typed = event->text();
  if (typed.isEmpty()) return true;  // keys that type nothing (arrows, Delete) keep their meaning
  const QChar c = typed.at(0);
  // Code 13 is the carriage return that Enter types; it keeps the focus in the box instead of
  // passing further.
  if (typed.size() == 1 && c.unicode() == 13) {
    EditMax_->setFocus();
    return true;
  }
  // Only characters that would be typed are refused: anything but digits.
  for (const QChar each : typed) {
    // "7" passes while "a" or "-" is refused, so a negative number cannot be typed.
    if (each.isPrint() && !(each >= QLatin1Char('0') && each <= QLatin1Char('9'))) return false;
  }
  return true;
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
  // A consumed key press never reaches the spin box.
  if (watched == EditMax_ && event->type() == QEvent::KeyPress)
    return !JvSpinEdit1KeyPress(static_cast<QKeyEvent*>(event));
  // Only the toolbar buttons carry this property; Enter and Leave still go on to the base class
  // after the status text changes.
  const QVariant description = watched->property("vorlindDescription");
  if (description.isValid()) {
    switch (event->type()) {
      case QEvent::Enter:
        SetStatusText(description.toString());
        break;
      case QEvent::Leave:
        SetStatusText(kReady);
        break;
      case QEvent::ToolTip:
        return true;  // the toolbar shows no tooltips
      default:
        break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfmMain::BrowseDestination() {
  const QString current = edtRezPath_->text();
  // The dialog opens at the current text only when that folder exists; otherwise it opens with no
  // starting folder.
  const QString folder = QFileDialog::getExistingDirectory(
      this, QStringLiteral("  Please, select the destination folder. "),
      QDir(current).exists() ? current : QString());
  // Cancelling returns empty text and leaves the field unchanged.
  if (!folder.isEmpty()) edtRezPath_->setText(QDir::toNativeSeparators(folder));
}

// ---- Commands ----

void TfmMain::BtnProcessClick() {
  // Does nothing while no run is connected.
  if (OnProcess) OnProcess();
}

void TfmMain::NExitClick() {
  // close() runs closeEvent, which stores the options, before the application quits.
  if (close()) QCoreApplication::quit();
}

void TfmMain::NHelpClick() {
  // Vorlind.chm in the current folder, else in the program's own folder (a start from the menu
  // runs in the home folder), where the desktop has a viewer for it; otherwise the same help as
  // pages, which every desktop can show.
  const QString& folder = programFolder_;
  // Both .chm candidates are opened only when openCommand_ reports a viewer for that extension; an
  // empty programFolder_ drops the second candidate and both page candidates.
  const QString chm = HelpFilePath();
  const bool chmViewer = openCommand_ && !openCommand_(QStringLiteral(".chm")).isEmpty();
  for (const QString& file :
       {chm, folder.isEmpty() ? QString() : folder + QStringLiteral("Vorlind.chm")}) {
    if (chmViewer && !file.isEmpty() && QFileInfo::exists(file)) {
      OpenUrl(QUrl::fromLocalFile(file));
      return;
    }
  }
  // For programFolder_ "/opt/vorlind/bin/", the second page is
  // "/opt/vorlind/bin/../../share/doc/vorlind/help/index.html", which the canonical path turns
  // into "/opt/share/doc/vorlind/help/index.html".
  for (const QString& page : {folder + QStringLiteral("help/index.html"),
                              folder + QStringLiteral("../../share/doc/vorlind/help/index.html")}) {
    if (!folder.isEmpty() && QFileInfo::exists(page)) {
      OpenUrl(QUrl::fromLocalFile(QFileInfo(page).canonicalFilePath()));
      return;
    }
  }
  // When nothing was found, the current-folder .chm path is still handed to the opener.
  OpenUrl(QUrl::fromLocalFile(chm));
}

// The main window stays disabled until the dialog reports Closed; each click creates a new dialog,
// and assigning the unique_ptr destroys the previous one.
void TfmMain::NAboutClick() {
  setEnabled(false);
  about_ = std::make_unique<TfmAbout>(this);
  connect(about_.get(), &TfmAbout::Closed, this, [this] { setEnabled(true); });
  about_->show();
}

void TfmMain::NAboutLameClick() {
  setEnabled(false);
  aboutLame_ =
      std::make_unique<TfmAboutLame>(this, programFolder_ + QStringLiteral("plugins/lame"));
  connect(aboutLame_.get(), &TfmAboutLame::Closed, this, [this] { setEnabled(true); });
  aboutLame_->show();
}

void TfmMain::lbl1Click() { OpenUrl(QUrl(QString::fromLatin1(web_links::kHomePage))); }

// ---- Start-up and closing ----

void TfmMain::setVisible(bool visible) {
  // A stored place is taken before the native window exists: a position given then refers to
  // the frame, the corner that is saved, whatever the window manager's title bar adds.
  if (visible && !placed_) {
    placed_ = true;
    const TStoredSettings stored = ReadStoredSettings();
    // Nothing moves when the key is missing or both coordinates are; centre_ becomes false only
    // when PlaceWindow really moved the frame.
    if (stored.KeyExists && (stored.Top || stored.Left))
      centre_ = !PlaceWindow(stored.Top, stored.Left);
  }
  QMainWindow::setVisible(visible);
}

void TfmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Later showings, for example after a minimise, repeat none of the start-up steps.
  if (shown_) return;
  shown_ = true;
  // Centred once the frame's size is known (first start, or a stored place off every screen).
  if (centre_) move(CentredPlace());
  // The restore runs before OnStartAudio, as the header promises.
  RestoreSettings();
  if (OnStartAudio && !OnStartAudio()) {
    // closeEvent checks this flag and skips storing the options.
    endingWithoutSave_ = true;
    // exit has no effect on an event loop that is not yet running, so it is deferred through a
    // zero timer until the loop runs.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
    return;
  }
  // Restored marks were set from code and ran no rules, so the Convert rule is applied once here
  // to the enabled states.
  cbConvertClick();
}

void TfmMain::closeEvent(QCloseEvent* event) {
  // Dialogs without a parent would otherwise keep the program running.
  if (about_) about_->hide();
  if (aboutLame_) aboutLame_->hide();
  if (OnClosing) OnClosing();
  // Nothing is stored when the window never showed or the audio start failed.
  if (shown_ && !endingWithoutSave_) SaveSettings();
  event->accept();
}

QPoint TfmMain::CentredPlace() const {
  // The frame's size is centred on the primary screen's available area; with no primary screen the
  // corner stays at 0, 0.
  QRect place(QPoint(0, 0), frameGeometry().size());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    place.moveCenter(screen->availableGeometry().center());
  return place.topLeft();
}

bool TfmMain::PlaceWindow(std::optional<int> top, std::optional<int> left) {
  QPoint place = CentredPlace();
  if (top) place.setY(*top);
  if (left) place.setX(*left);
  // A stored place off every screen (screens changed since) opens centred instead: the strip
  // along the window's top edge, where it can be grabbed, must lie on some screen.
  const QRect grip(place, QSize(frameGeometry().width(), 20));
  for (const QScreen* each : QGuiApplication::screens()) {
    if (each->geometry().intersects(grip)) {
      move(place);
      return true;
    }
  }
  return false;
}

void TfmMain::RestoreSettings() {
  const TStoredSettings stored = ReadStoredSettings();
  if (!stored.KeyExists) return;  // first start: every control keeps its design state
  // An index outside its list counts as missing, so a format is always selected.
  if (IndexInList(stored.FileTypesIndex, cbFileTypes_))
    cbFileTypes_->setCurrentIndex(*stored.FileTypesIndex);
  if (stored.DestinationPath) edtRezPath_->setText(*stored.DestinationPath);
  // setValue clamps into the box's range, so a stored 5 shows as 20.
  if (stored.Size) EditMax_->setValue(*stored.Size);
  if (stored.Convert) cbConvert_->setChecked(*stored.Convert);
  if (stored.ExpView) cbExpView_->setChecked(*stored.ExpView);
  if (IndexInList(stored.CodecsIndex, cbCodecs_)) cbCodecs_->setCurrentIndex(*stored.CodecsIndex);
  cbCodecsChange();  // the preset list for the restored format and view, before its index
  if (IndexInList(stored.BitRateIndex, cbBitRate_))
    cbBitRate_->setCurrentIndex(*stored.BitRateIndex);
  // A stored false Shuffle disables the size box as cbShuffleClick would; Keep structure's enabled
  // state is left to the cbConvertClick that follows in showEvent.
  if (stored.Shuffle) {
    cbShuffle_->setChecked(*stored.Shuffle);
    if (!*stored.Shuffle) {
      EditMax_->setEnabled(false);
      lblResultSize_->setEnabled(false);
    }
  }
  if (stored.KeepStructure) cbKeepStructure_->setChecked(*stored.KeepStructure);
  if (stored.DeleteSource) cbDeleteSource_->setChecked(*stored.DeleteSource);
  if (stored.FillTight) NFillTight_->setChecked(*stored.FillTight);
  if (stored.FillSpread) NFillSpread_->setChecked(*stored.FillSpread);
  if (stored.FillAlbums) NFillAlbums_->setChecked(*stored.FillAlbums);
  if (stored.FillNoRepeats) NFillNoRepeats_->setChecked(*stored.FillNoRepeats);
}

void TfmMain::SaveSettings() const {
  TStoredSettings values;
  // The frame's corner, as the restore places it.
  values.Top = frameGeometry().top();
  values.Left = frameGeometry().left();
  values.FileTypesIndex = cbFileTypes_->currentIndex();
  values.DestinationPath = edtRezPath_->text();
  bool sizeOk = false;
  const int size = EditMax_->cleanText().toInt(&sizeOk);
  if (sizeOk) values.Size = size;  // an empty box leaves the stored size as it was
  values.Convert = cbConvert_->isChecked();
  values.CodecsIndex = cbCodecs_->currentIndex();
  values.BitRateIndex = cbBitRate_->currentIndex();
  values.Shuffle = cbShuffle_->isChecked();
  values.ExpView = cbExpView_->isChecked();
  values.KeepStructure = cbKeepStructure_->isChecked();
  values.DeleteSource = cbDeleteSource_->isChecked();
  values.FillTight = NFillTight_->isChecked();
  values.FillSpread = NFillSpread_->isChecked();
  values.FillAlbums = NFillAlbums_->isChecked();
  values.FillNoRepeats = NFillNoRepeats_->isChecked();
  // Every value is present except possibly Size, so WriteStoredSettings writes all the others.
  WriteStoredSettings(values);
}

}  // namespace vorlind
