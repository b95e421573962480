/*
 * Checks the file-type filter table. Each list index must map to its glob patterns, and any index
 * outside the table must fall back to the four known types. The all-audio entry must list each
 * expected audio extension once and no video container. The item texts must keep the first five
 * entries in place, with the newer ones after them.
 */
#include "core/batch/file_types.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace vorlind {
namespace {

// This is the fallback list. The all-known entry and every index outside the table, including -1,
// kFileTypesCount and 1000, must give exactly these four patterns.
const QStringList kFour = {"*.aac", "*.m4a", "*.ogg", "*.wav"};

TEST(FileTypes, EachIndexGivesItsPatternsAndOutsideTheListTheFourKnownOnes) {
  struct Case {
    int index;
    QStringList patterns;
  };
  const Case cases[] = {
      {kTypesAac, {"*.aac"}},   {kTypesM4a, {"*.m4a"}},
      {kTypesOgg, {"*.ogg"}},   {kTypesWav, {"*.wav"}},
      {kTypesAllKnown, kFour},  {kTypesMp3, {"*.mp3"}},
      {kTypesFlac, {"*.flac"}}, {kTypesOpus, {"*.opus"}},
      {kTypesWma, {"*.wma"}},   {-1, kFour},
      {kFileTypesCount, kFour}, {1000, kFour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(FileTypePatterns(c.index), c.patterns);
  }
}

TEST(FileTypes, AllAudioFilesCoverEveryListedTypeOnceAndNoVideoContainer) {
  const QStringList all = FileTypePatterns(kTypesAllAudio);
  for (const char* extension :
       {"mp3",  "flac", "opus", "ogg", "oga", "m4a", "m4b", "aac", "wav", "wma", "aif", "aiff",
        "aifc", "ape",  "wv",   "mpc", "mka", "dsf", "dff", "ac3", "amr", "au",  "caf", "tta"}) {
    EXPECT_TRUE(all.contains(QStringLiteral("*.") + extension)) << extension;
  }
  for (const char* video : {"*.mp4", "*.mkv", "*.avi", "*.webm"}) EXPECT_FALSE(all.contains(video));
  QStringList once = all;
  // removeDuplicates returns how many entries it dropped, so 0 means no pattern appears twice.
  EXPECT_EQ(once.removeDuplicates(), 0);
}

TEST(FileTypes, TheListKeepsItsFirstFiveItemsAndAddsTheNewOnesAfterThem) {
  const QStringList items = FileTypeItems();
  ASSERT_EQ(items.size(), kFileTypesCount);
  EXPECT_EQ(items.mid(0, 5), kFour + QStringList{"All Known Media Files."});
  EXPECT_EQ(items.mid(5), QStringList({"*.mp3", "*.flac", "*.opus", "*.wma", "All audio files"}));
}

}  // namespace
}  // namespace vorlind
