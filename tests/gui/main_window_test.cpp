// The main window on the offscreen platform: option rules, preset list, size box, settings.
#include "gui/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "core/engine/formats.h"
#include "gui/settings_keys.h"

namespace vorlind {
namespace {

namespace keys = settings_keys;

// The twelve values and the Fill menu's four marks.
constexpr qsizetype kStoredValues = 12 + 4;

// Opens the store under the same organisation and application names as the window, so tests can
// seed and inspect its keys.
QSettings Store() {
  return QSettings(QString::fromLatin1(keys::kOrganization),
                   QString::fromLatin1(keys::kApplication));
}

class MainWindowTest : public ::testing::Test {
 protected:
  // Clearing and syncing leaves no keys on disk; the table-driven tests below call SetUp again to
  // reset between cases.
  void SetUp() override {
    QSettings store = Store();
    store.clear();
    store.sync();
  }

  // A missing widget records a non-fatal failure naming it, and the pointer is returned as found.
  template <typename Widget>
  static Widget* Find(const TfmMain& window, const char* name) {
    auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  static QCheckBox* Box(const TfmMain& window, const std::string& name) {
    return Find<QCheckBox>(window, name.c_str());
  }

  // Chooses an item of a closed list with the keyboard, as a user does: every step is a user
  // change of the selection.
  static void ChooseItem(QComboBox* list, int index) {
    // Home selects item 0 and each Down moves one item, so index Downs reach the wanted item; key
    // presses count as user changes, unlike setCurrentIndex, which runs no rule (see
    // ChangesMadeByCodeRunNoRule).
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
    // An ASSERT in a void helper returns only from the helper; the calling test goes on.
    ASSERT_EQ(list->currentIndex(), index);
  }

  static QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
  }
};

// The expected ticked and enabled state of one check box.
struct Mark {
  bool Checked;
  bool Enabled;
};

// Clicks are box names clicked in order on a fresh window; Marks lists only the boxes to check;
// SizeEnabled covers EditMax and its label, FormatEnabled covers both lists.
struct RuleCase {
  const char* Name;
  std::vector<std::string> Clicks;
  std::map<std::string, Mark> Marks;
  bool SizeEnabled;
  bool FormatEnabled;
};

// Copy mode: shuffled, size box on, everything of converting off and unticked.
const std::map<std::string, Mark> kCopyMode = {{"cbConvert", {false, true}},
                                               {"cbShuffle", {true, false}},
                                               {"cbExpView", {false, false}},
                                               {"cbDeleteSource", {false, false}},
                                               {"cbKeepStructure", {false, false}}};

// No cascading means each click applies its own rule once: unticking keep-structure leaves shuffle
// unticked and disabled, because nothing reverses the rule that locked it.
TEST_F(MainWindowTest, OptionRulesFollowTheUsersClicksWithoutCascading) {
  const std::vector<RuleCase> cases = {
      {"design state after a first start", {}, kCopyMode, true, false},
      {"converting mode",
       {"cbConvert"},
       {{"cbConvert", {true, true}},
        {"cbShuffle", {true, true}},
        {"cbExpView", {false, true}},
        {"cbDeleteSource", {false, true}},
        {"cbKeepStructure", {false, false}}},
       true,
       true},
      {"shuffle off frees keep-structure and locks the size",
       {"cbConvert", "cbShuffle"},
       {{"cbShuffle", {false, true}}, {"cbKeepStructure", {false, true}}},
       false,
       true},
      {"keep-structure locks shuffle off",
       {"cbConvert", "cbShuffle", "cbKeepStructure"},
       {{"cbShuffle", {false, false}}, {"cbKeepStructure", {true, true}}},
       false,
       true},
      {"unticking keep-structure leaves shuffle locked",
       {"cbConvert", "cbShuffle", "cbKeepStructure", "cbKeepStructure"},
       {{"cbShuffle", {false, false}}, {"cbKeepStructure", {false, true}}},
       false,
       true},
      {"shuffle on again locks keep-structure and frees the size",
       {"cbConvert", "cbShuffle", "cbShuffle"},
       {{"cbShuffle", {true, true}}, {"cbKeepStructure", {false, false}}},
       true,
       true},
      {"copy mode forces its values whatever was ticked",
       {"cbConvert", "cbExpView", "cbDeleteSource", "cbShuffle", "cbKeepStructure", "cbConvert"},
       kCopyMode,
       true,
       false},
      {"converting again after copy mode",
       {"cbConvert", "cbShuffle", "cbKeepStructure", "cbConvert", "cbConvert"},
       {{"cbShuffle", {true, true}},
        {"cbExpView", {false, true}},
        {"cbDeleteSource", {false, true}},
        {"cbKeepStructure", {false, false}}},
       true,
       true},
      {"delete-source is independent",
       {"cbConvert", "cbDeleteSource"},
       {{"cbDeleteSource", {true, true}}, {"cbShuffle", {true, true}}},
       true,
       true},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new window for each case keeps one case's clicks from carrying over into the next.
    TfmMain window;
    window.show();
    // click() goes through the user signals, so the option rules run as they would for a real
    // click.
    for (const std::string& name : c.Clicks) Box(window, name)->click();
    for (const auto& [name, mark] : c.Marks) {
      EXPECT_EQ(Box(window, name)->isChecked(), mark.Checked) << name;
      EXPECT_EQ(Box(window, name)->isEnabled(), mark.Enabled) << name;
    }
    EXPECT_EQ(Find<QSpinBox>(window, "EditMax")->isEnabled(), c.SizeEnabled);
    EXPECT_EQ(Find<QLabel>(window, "lblResultSize")->isEnabled(), c.SizeEnabled);
    EXPECT_EQ(Find<QComboBox>(window, "cbCodecs")->isEnabled(), c.FormatEnabled);
    EXPECT_EQ(Find<QComboBox>(window, "cbBitRate")->isEnabled(), c.FormatEnabled);
  }
}

// Whatever the format and view, the preset list is refilled with PresetLabels(format, expanded)
// and its selection goes back to 0.
TEST_F(MainWindowTest, PresetListFollowsFormatAndView) {
  struct Case {
    int Format;
    bool Expanded;
  };
  for (const Case c : {Case{kFormatAac, false}, Case{kFormatAac, true}, Case{kFormatM4a, true},
                       Case{kFormatMp3, false}, Case{kFormatMp3, true}, Case{kFormatWav, false},
                       Case{kFormatWav, true}, Case{kFormatOpus, false}, Case{kFormatFlac, true},
                       Case{kFormatOgg, false}, Case{kFormatOgg, true}}) {
    SCOPED_TRACE(testing::Message() << "format " << c.Format << " expanded " << c.Expanded);
    TfmMain window;
    window.show();
    Box(window, "cbConvert")->click();
    auto* presets = Find<QComboBox>(window, "cbBitRate");
    // Index 1 is chosen first so the reset to 0 after the format change is visible.
    presets->setCurrentIndex(1);
    if (c.Expanded) Box(window, "cbExpView")->click();
    // Chosen with keys, so the change counts as the user's and refills the presets.
    ChooseItem(Find<QComboBox>(window, "cbCodecs"), c.Format);
    EXPECT_EQ(Items(presets), PresetLabels(c.Format, c.Expanded));
    EXPECT_EQ(presets->currentIndex(), 0);
    EXPECT_EQ(window.ReadRunOptions().FormatIndex, c.Format);
  }
}

// Ticking the expanded view replaces the MP3 list with its 33 presets and selects the first, "Near
// CD Quality", even though "Good" at index 1 was selected before.
TEST_F(MainWindowTest, TickingTheExpandedViewSelectsItsFirstPreset) {
  TfmMain window;
  window.show();
  Box(window, "cbConvert")->click();
  auto* presets = Find<QComboBox>(window, "cbBitRate");
  presets->setCurrentIndex(1);  // MP3 "Good"
  Box(window, "cbExpView")->click();
  EXPECT_EQ(presets->count(), 33);
  EXPECT_EQ(presets->currentText(), QStringLiteral("Near CD Quality"));
  // Unticking "Convert into :" brings back the basic presets of the format.
  Box(window, "cbConvert")->click();
  EXPECT_EQ(Items(presets), PresetLabels(kFormatMp3, false));
}

// The same changes made by code run no rule: the 33-item list stays, keep-structure stays disabled
// although shuffle is off, and the size box stays enabled.
TEST_F(MainWindowTest, ChangesMadeByCodeRunNoRule) {
  TfmMain window;
  window.show();
  Box(window, "cbConvert")->click();
  Box(window, "cbExpView")->click();
  auto* presets = Find<QComboBox>(window, "cbBitRate");
  ASSERT_EQ(presets->count(), 33);
  Find<QComboBox>(window, "cbCodecs")->setCurrentIndex(kFormatAac);
  Box(window, "cbShuffle")->setChecked(false);
  Box(window, "cbConvert")->setChecked(false);
  EXPECT_EQ(presets->count(), 33);  // no refill
  EXPECT_FALSE(Box(window, "cbKeepStructure")->isEnabled());
  EXPECT_TRUE(Find<QSpinBox>(window, "EditMax")->isEnabled());
}

// Typing "2a5" keeps 25, and of "-.+ x0" only the 0 gets through, giving 250; two backspaces leave
// 2, which becomes 20 once focus leaves the box.
TEST_F(MainWindowTest, SizeBoxTakesDigitsOnlyAndRaisesSmallValues) {
  TfmMain window;
  window.show();
  auto* size = Find<QSpinBox>(window, "EditMax");
  size->clear();
  QTest::keyClicks(size, QStringLiteral("2a5"));
  EXPECT_EQ(size->cleanText(), QStringLiteral("25"));
  QTest::keyClicks(size, QStringLiteral("-.+ x0"));
  EXPECT_EQ(window.ReadRunOptions().SizeText, QStringLiteral("250"));
  QTest::keyClick(size, Qt::Key_Backspace);
  QTest::keyClick(size, Qt::Key_Backspace);
  EXPECT_EQ(size->cleanText(), QStringLiteral("2"));
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(size, &leave);
  EXPECT_EQ(size->cleanText(), QStringLiteral("20"));
}

// The field is read-only, its text is kept with its spaces and not trimmed, and typing into it
// changes nothing.
TEST_F(MainWindowTest, DestinationFieldIsReadOnlyAndKeepsItsTextExactly) {
  TfmMain window;
  auto* field = Find<QLineEdit>(window, "edtRezPath");
  EXPECT_TRUE(field->isReadOnly());
  EXPECT_EQ(window.DestinationText(), QStringLiteral("  Select folder."));
  window.SetDestinationText(QStringLiteral(" /tmp/out "));
  EXPECT_EQ(window.DestinationText(), QStringLiteral(" /tmp/out "));
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("abc"));
  EXPECT_EQ(window.DestinationText(), QStringLiteral(" /tmp/out "));
}

// Design defaults: copy mode, shuffle on, size 20, file types index 4, MP3 with preset 0, and the
// window centred on the available screen within 2 pixels.
TEST_F(MainWindowTest, FirstStartShowsTheDesignState) {
  TfmMain window;
  window.show();
  const TRunOptions options = window.ReadRunOptions();
  EXPECT_FALSE(options.Convert);
  EXPECT_TRUE(options.Shuffle);
  EXPECT_EQ(options.SizeText, QStringLiteral("20"));
  EXPECT_EQ(options.FileTypesIndex, 4);
  EXPECT_EQ(options.FormatIndex, kFormatMp3);
  EXPECT_EQ(options.PresetIndex, 0);
  EXPECT_EQ(options.OverwritePolicy, 0);
  EXPECT_EQ(window.DestinationText(), QStringLiteral("  Select folder."));
  EXPECT_EQ(Items(Find<QComboBox>(window, "cbBitRate")), PresetLabels(kFormatMp3, false));
  EXPECT_EQ(window.StatusText(), QStringLiteral("Ready"));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE((window.frameGeometry().center() - screen.center()).manhattanLength(), 2);
  EXPECT_TRUE(Store().allKeys().isEmpty());  // showing reads, never writes
}

// Closing runs the OnClosing hook and writes exactly kStoredValues keys; with nothing changed the
// Fill marks are stored as 0 and the placeholder destination is stored as it stands.
TEST_F(MainWindowTest, ClosingCancelsTheRunAndStoresTheTwelveValuesAndTheFillMarks) {
  {
    TfmMain window;
    bool closing = false;
    window.OnClosing = [&closing] { closing = true; };
    window.show();
    window.close();
    EXPECT_TRUE(closing);
  }
  QSettings store = Store();
  // Sixteen keys: the twelve values and the four Fill marks.
  EXPECT_EQ(store.allKeys().size(), kStoredValues);
  for (const char* key :
       {keys::kFillTight, keys::kFillSpread, keys::kFillAlbums, keys::kFillNoRepeats}) {
    EXPECT_EQ(store.value(key).toInt(), 0) << key;
  }
  EXPECT_EQ(store.value(keys::kDestinationPath).toString(), QStringLiteral("  Select folder."));
  EXPECT_EQ(store.value(keys::kSize).toInt(), 20);
  EXPECT_EQ(store.value(keys::kShuffle).toInt(), 1);
  EXPECT_EQ(store.value(keys::kConvert).toInt(), 0);
  EXPECT_EQ(store.value(keys::kCodecsIndex).toInt(), kFormatMp3);
}

// Values changed in one window come back in a new one, including a destination with a comma and a
// trailing space, the expanded preset index 5 and the window position.
TEST_F(MainWindowTest, ConvertingOptionsComeBackAfterASave) {
  {
    TfmMain window;
    window.show();
    Box(window, "cbConvert")->click();
    ChooseItem(Find<QComboBox>(window, "cbCodecs"), kFormatM4a);
    Box(window, "cbExpView")->click();
    Find<QComboBox>(window, "cbBitRate")->setCurrentIndex(5);
    Box(window, "cbShuffle")->click();
    Box(window, "cbKeepStructure")->click();
    Box(window, "cbDeleteSource")->click();
    Find<QComboBox>(window, "cbFileTypes")->setCurrentIndex(2);
    Find<QSpinBox>(window, "EditMax")->setValue(77);
    window.SetDestinationText(QStringLiteral("/music/out, with comma "));
    window.move(40, 50);
    window.close();
  }
  TfmMain window;
  window.show();
  const TRunOptions options = window.ReadRunOptions();
  EXPECT_TRUE(options.Convert);
  EXPECT_EQ(options.FormatIndex, kFormatM4a);
  EXPECT_TRUE(options.ExpandedView);
  EXPECT_EQ(Items(Find<QComboBox>(window, "cbBitRate")), PresetLabels(kFormatM4a, true));
  EXPECT_EQ(options.PresetIndex, 5);
  EXPECT_FALSE(options.Shuffle);
  EXPECT_TRUE(options.KeepStructure);
  EXPECT_TRUE(options.DeleteSource);
  EXPECT_EQ(options.FileTypesIndex, 2);
  EXPECT_EQ(options.SizeText, QStringLiteral("77"));
  EXPECT_EQ(window.DestinationText(), QStringLiteral("/music/out, with comma "));
  EXPECT_FALSE(Find<QSpinBox>(window, "EditMax")->isEnabled());  // "Shuffle" stored as 0
  // Converting mode enables "Shuffle files" again; unticked, it leaves keep-structure free.
  EXPECT_TRUE(Box(window, "cbShuffle")->isEnabled());
  EXPECT_TRUE(Box(window, "cbKeepStructure")->isEnabled());
  EXPECT_EQ(window.pos(), QPoint(40, 50));
}

// Fill comes after Help in the menu bar, and all its marks start off; triggering a mark stores it
// as 1 on close, and a mark written straight into the store is read on the next start.
TEST_F(MainWindowTest, TheFillMenuFollowsHelpAndRemembersItsMarks) {
  const char* names[] = {"NFillTight", "NFillSpread", "NFillAlbums", "NFillNoRepeats"};
  {
    TfmMain window;
    window.show();
    QStringList menus;
    for (QAction* action : window.menuBar()->actions()) menus << action->text();
    EXPECT_EQ(menus, QStringList({"&File", "&Help", "Fi&ll"}));
    QStringList items;
    for (const char* name : names) {
      QAction* action = Find<QAction>(window, name);
      EXPECT_TRUE(action->isCheckable());
      EXPECT_FALSE(action->isChecked());  // all off on first start
      items << action->text();
    }
    EXPECT_EQ(items,
              QStringList({"Tight fill", "Spread over artists", "Whole albums", "No repeats"}));
    const TRunOptions options = window.ReadRunOptions();
    EXPECT_FALSE(options.FillTight || options.Spread || options.WholeAlbums || options.NoRepeats);
    Find<QAction>(window, "NFillTight")->trigger();
    Find<QAction>(window, "NFillNoRepeats")->trigger();
    window.close();
  }
  {
    QSettings store = Store();
    EXPECT_EQ(store.value(keys::kFillTight).toInt(), 1);
    EXPECT_EQ(store.value(keys::kFillSpread).toInt(), 0);
    EXPECT_EQ(store.value(keys::kFillAlbums).toInt(), 0);
    EXPECT_EQ(store.value(keys::kFillNoRepeats).toInt(), 1);
    store.setValue(keys::kFillAlbums, 1);
  }
  TfmMain window;
  window.show();
  const TRunOptions options = window.ReadRunOptions();
  EXPECT_TRUE(options.FillTight);
  EXPECT_FALSE(options.Spread);
  EXPECT_TRUE(options.WholeAlbums);
  EXPECT_TRUE(options.NoRepeats);
  EXPECT_TRUE(Find<QAction>(window, "NFillAlbums")->isChecked());
}

// With convert stored as 0, copy mode forces its marks over the stored ones; the stored format is
// still restored, but the preset falls back to index 0 of the basic list.
TEST_F(MainWindowTest, CopyModeOverridesStoredMarks) {
  {
    QSettings store = Store();
    store.setValue(keys::kConvert, 0);
    store.setValue(keys::kExpView, 1);
    store.setValue(keys::kDeleteSource, 1);
    store.setValue(keys::kKeepStructure, 1);
    store.setValue(keys::kShuffle, 0);
    store.setValue(keys::kCodecsIndex, kFormatAac);
    store.setValue(keys::kBitRateIndex, 7);
  }
  TfmMain window;
  window.show();
  for (const auto& [name, mark] : kCopyMode) {
    EXPECT_EQ(Box(window, name)->isChecked(), mark.Checked) << name;
    EXPECT_EQ(Box(window, name)->isEnabled(), mark.Enabled) << name;
  }
  EXPECT_TRUE(Find<QSpinBox>(window, "EditMax")->isEnabled());
  EXPECT_EQ(window.ReadRunOptions().FormatIndex, kFormatAac);
  EXPECT_EQ(Items(Find<QComboBox>(window, "cbBitRate")), PresetLabels(kFormatAac, false));
  EXPECT_EQ(window.ReadRunOptions().PresetIndex, 0);
}

// Each key is read on its own: a bad or missing value falls back for that key only, while the good
// file types value is still restored. With other keys stored and no destination, the destination
// is empty; a destination of the wrong type gives the design text.
TEST_F(MainWindowTest, BadOrMissingValuesAreSkippedOneByOne) {
  struct Case {
    const char* Name;
    std::vector<std::pair<const char*, QVariant>> Values;  // besides "cbFileTypes" = 1
    QString Destination;
    QString Size;
    int Format;
    int Preset;
  };
  const QString design = QStringLiteral("  Select folder.");
  const std::vector<Case> cases = {
      {"size stored as text", {{keys::kSize, QStringLiteral("big")}}, QString(), "20", 2, 0},
      {"size missing, destination kept",
       {{keys::kDestinationPath, QStringLiteral("/out")}},
       QStringLiteral("/out"),
       "20",
       2,
       0},
      {"size restored", {{keys::kSize, 35}}, QString(), "35", 2, 0},
      {"format and preset out of their lists",
       {{keys::kCodecsIndex, 9}, {keys::kBitRateIndex, 3}, {keys::kConvert, 1}},
       QString(),
       "20",
       2,
       0},
      {"preset -1 counts as missing",
       {{keys::kCodecsIndex, 0}, {keys::kBitRateIndex, -1}, {keys::kConvert, 1}},
       QString(),
       "20",
       0,
       0},
      {"format as text", {{keys::kCodecsIndex, QStringLiteral("mp3")}}, QString(), "20", 2, 0},
      {"destination of the wrong type",
       {{keys::kDestinationPath, QStringList{QStringLiteral("a"), QStringLiteral("b")}}},
       design,
       "20",
       2,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // SetUp is called again so each case starts from an empty store.
    SetUp();
    {
      QSettings store = Store();
      store.setValue(keys::kFileTypes, 1);
      for (const auto& [key, value] : c.Values) store.setValue(QString::fromLatin1(key), value);
    }
    TfmMain window;
    window.show();
    const TRunOptions options = window.ReadRunOptions();
    EXPECT_EQ(options.FileTypesIndex, 1);  // the good value is still restored
    EXPECT_EQ(window.DestinationText(), c.Destination);
    EXPECT_EQ(options.SizeText, c.Size);
    EXPECT_EQ(options.FormatIndex, c.Format);
    EXPECT_EQ(options.PresetIndex, c.Preset);
  }
}

// Ten file types; stored indexes 2, 6 and 9 select their own items, while nothing stored, 4 and an
// index past the end (10) all show "All Known Media Files.".
TEST_F(MainWindowTest, FileTypesKeepTheirFirstFiveItemsAndStoredIndexes) {
  struct Case {
    const char* Name;
    QVariant Stored;  // invalid: no value stored
    QString Shown;
  };
  const Case cases[] = {
      {"nothing stored", QVariant(), "All Known Media Files."},
      {"an old settings file's default", 4, "All Known Media Files."},
      {"an old single type", 2, "*.ogg"},
      {"a new single type", 6, "*.flac"},
      {"every audio file", 9, "All audio files"},
      {"past the list", 10, "All Known Media Files."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    if (c.Stored.isValid()) Store().setValue(keys::kFileTypes, c.Stored);
    TfmMain window;
    window.show();
    const auto* types = Find<QComboBox>(window, "cbFileTypes");
    EXPECT_EQ(Items(types),
              QStringList({"*.aac", "*.m4a", "*.ogg", "*.wav", "All Known Media Files.", "*.mp3",
                           "*.flac", "*.opus", "*.wma", "All audio files"}));
    EXPECT_EQ(types->currentText(), c.Shown);
    // The run options report the index actually shown, not the stored one.
    EXPECT_EQ(window.ReadRunOptions().FileTypesIndex, types->currentIndex());
  }
}

// Shuffle stored as text is skipped, so the box keeps its design tick and the size box stays
// enabled.
TEST_F(MainWindowTest, ShuffleStoredAsTextLeavesTheSizeBoxAlone) {
  {
    QSettings store = Store();
    store.setValue(keys::kConvert, 1);
    store.setValue(keys::kShuffle, QStringLiteral("no"));
  }
  TfmMain window;
  window.show();
  EXPECT_TRUE(Box(window, "cbShuffle")->isChecked());
  EXPECT_TRUE(Find<QSpinBox>(window, "EditMax")->isEnabled());
}

// A stored place far off every screen is not used; the window opens centred within 2 pixels.
TEST_F(MainWindowTest, WindowPlaceOffEveryScreenOpensCentred) {
  {
    QSettings store = Store();
    store.setValue(keys::kTop, -5000);
    store.setValue(keys::kLeft, 30000);
  }
  TfmMain window;
  window.show();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE((window.frameGeometry().center() - screen.center()).manhattanLength(), 2);
}

// An empty size box at close leaves the stored 33 untouched, while every other key is still
// written.
TEST_F(MainWindowTest, EmptySizeBoxLeavesTheStoredSize) {
  Store().setValue(keys::kSize, 33);
  {
    TfmMain window;
    window.show();
    Find<QSpinBox>(window, "EditMax")->clear();
    window.close();
  }
  EXPECT_EQ(Store().value(keys::kSize).toInt(), 33);
  EXPECT_EQ(Store().allKeys().size(), kStoredValues);
}

// Exit, on Ctrl+E, hides the window, runs OnClosing and stores the values, giving the same key
// count as the close box.
TEST_F(MainWindowTest, ExitStoresTheValuesAsTheCloseBoxDoes) {
  TfmMain window;
  window.show();
  Box(window, "cbConvert")->click();
  QAction* exit = window.findChild<QAction*>(QStringLiteral("NExit"));
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
  bool closing = false;
  window.OnClosing = [&closing] { closing = true; };
  exit->trigger();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(closing);
  EXPECT_EQ(Store().value(keys::kConvert).toInt(), 1);
  EXPECT_EQ(Store().allKeys().size(), kStoredValues);
}

// OnStartAudio runs while the window is shown; when it returns false, closing the window
// afterwards stores nothing.
TEST_F(MainWindowTest, ProcessRunsTheHookAndTheVersionCheckCanEndTheStart) {
  TfmMain window;
  int processed = 0;
  window.OnProcess = [&] { ++processed; };
  bool started = false;
  window.OnStartAudio = [&] { return started = true; };
  window.show();
  EXPECT_TRUE(started);
  Find<QPushButton>(window, "BtnProcess")->click();
  EXPECT_EQ(processed, 1);
  // The caption keeps its leading spaces and the & that marks its keyboard mnemonic.
  EXPECT_EQ(Find<QPushButton>(window, "BtnProcess")->text(), QStringLiteral("    &Process"));

  TfmMain refused;
  refused.OnStartAudio = [] { return false; };
  refused.show();
  refused.close();
  EXPECT_TRUE(Store().allKeys().isEmpty());  // a refused start saves nothing
}

}  // namespace
}  // namespace vorlind
