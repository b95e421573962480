/*
 * Tests the name rules for writing to players. Characters some file systems refuse are replaced,
 * long names are shortened around their extension, and the file system type decides whether the
 * rules apply at all. The file also checks preset bitrates, the predicted output size and M3U
 * playlist text. Rules builds a TNameRules with Safe on and chooses whether Limit counts UTF-16
 * units or UTF-8 bytes.
 */
#include "core/files/safe_names.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/engine/formats.h"
#include "core/engine/size_prediction.h"
#include "core/files/playlist.h"

namespace vorlind {
namespace {

TNameRules Rules(bool utf16, int limit = 255) {
  TNameRules rules;
  rules.Safe = true;
  rules.LimitInUtf16 = utf16;
  rules.Limit = limit;
  return rules;
}

TEST(SafeComponent, MapsEveryRefusedCharacterAndDropsTrailingDotsAndSpaces) {
  struct Case {
    QString In, Out;
  };
  // Refused, control and DEL characters become underscores. Trailing dots and spaces are dropped,
  // and a name left empty becomes one underscore, as the "...", " " and "" cases show.
  const Case cases[] = {
      {"a\"b*c:d<e>f?g\\h|i.mp3", "a_b_c_d_e_f_g_h_i.mp3"},
      {QString("tab\there\x01.mp3"), "tab_here_.mp3"},
      {QString("del\x7f.mp3"), "del_.mp3"},
      {"Live. . ", "Live"},
      {"...", "_"},
      {" ", "_"},
      {"", "_"},
      {"Ночная песня?.ogg", "Ночная песня_.ogg"},
      {"fine name (1).flac", "fine name (1).flac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.In.toStdString());
    EXPECT_EQ(SafeComponent(c.In, Rules(true)), c.Out);
  }
  // A default TNameRules changes nothing. SafeRelativePath applies the rules to each component, so
  // "Rock." loses its dot.
  TNameRules off;
  EXPECT_EQ(SafeComponent("a?b. ", off), "a?b. ");
  EXPECT_EQ(SafeRelativePath("Rock./a:b/c", Rules(true)), "Rock/a_b/c");
}

TEST(SafeComponent, ShortensALongNameKeepingItsExtensionAndRoomForANumber) {
  // 300 Cyrillic letters: 300 UTF-16 units, 600 bytes.
  const QString longName = QString(300, QChar(0x0416)) + ".mp3";
  const QString utf16 = SafeComponent(longName, Rules(true));
  EXPECT_TRUE(utf16.endsWith(".mp3"));
  // With a UTF-16 limit the result is exactly 255 minus kCollisionRoom units, keeping that room
  // for an appended number.
  EXPECT_EQ(utf16.size(), 255 - kCollisionRoom);
  const QString bytes = SafeComponent(longName, Rules(false));
  EXPECT_TRUE(bytes.endsWith(".mp3"));
  EXPECT_LE(bytes.toUtf8().size(), 255 - kCollisionRoom);
  // In bytes each letter takes two and the extension four, so the total is even and lands at most
  // one byte under the limit, hence the lower bound.
  EXPECT_GT(bytes.toUtf8().size(), 255 - kCollisionRoom - 2);
  // A character outside the BMP is never cut in half.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB5").repeated(200) + ".ogg";
  const QString cut = SafeComponent(emoji, Rules(true));
  // Index size minus five is the unit just before ".ogg". A high surrogate there would mean a pair
  // was split.
  EXPECT_FALSE(cut.at(cut.size() - 5).isHighSurrogate());
  EXPECT_TRUE(cut.isValidUtf16());
}

TEST(RefusesUnsafeNames, KnowsThePlayersFileSystems) {
  for (const char* type : {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "fuseblk", "fuse.exfat"})
    EXPECT_TRUE(RefusesUnsafeNames(type)) << type;
  for (const char* type : {"ext4", "btrfs", "tmpfs", "xfs", "overlay"})
    EXPECT_FALSE(RefusesUnsafeNames(type)) << type;
  QTemporaryDir dir;
  // A temporary folder is no player: names are left alone unless asked.
  EXPECT_FALSE(NameRulesFor(dir.filePath("not/yet"), false).Safe);
  EXPECT_TRUE(NameRulesFor(dir.filePath("not/yet"), true).Safe);
}

TEST(PresetKbps, FollowsThePresetsOfEachFormat) {
  struct Case {
    int Format, Preset;
    bool Expanded;
    double Kbps;
  };
  const Case cases[] = {
      {kFormatMp3, 0, false, 130},    {kFormatMp3, 2, true, 320},  {kFormatMp3, 20, true, 128},
      {kFormatMp3, 10, true, 245},    {kFormatOpus, 0, false, 96}, {kFormatOgg, 0, false, 112},
      {kFormatOgg, 11, true, 45},     {kFormatAac, 0, false, 96},  {kFormatM4a, 1, true, 128},
      {kFormatWav, 0, false, 1411.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PresetLabels(c.Format, c.Expanded).value(c.Preset).toStdString());
    EXPECT_DOUBLE_EQ(PresetKbps(c.Format, c.Preset, c.Expanded), c.Kbps);
  }
  // 120000 bytes equals 96 kbps for ten seconds: 96000 × 10 ÷ 8.
  EXPECT_EQ(PredictedOutputBytes(kFormatOpus, 0, false, 10.0), 120000);
}

TEST(PlaylistText, ListsFilesRelativeToThePlaylistInOrder) {
  const QByteArray text = PlaylistText(
      {"/p/Rock/b.mp3", "/p/a.mp3", "/p/#1.mp3", QString::fromUtf8("/p/Ночь.mp3")}, "/p");
  EXPECT_EQ(text, QByteArray("#EXTM3U\nRock/b.mp3\na.mp3\n./#1.mp3\n") +
                      QString::fromUtf8("Ночь.mp3\n").toUtf8());
}

}  // namespace
}  // namespace vorlind
