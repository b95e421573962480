#pragma once

#include <QString>
#include <QStringList>

namespace vorlind {

// Items of "Select files :", by index; stored settings hold these indexes, so new items only
// ever go after the last one.
enum FileTypesIndex {
  kTypesAac = 0,
  kTypesM4a = 1,
  kTypesOgg = 2,
  kTypesWav = 3,
  kTypesAllKnown = 4,  // "All Known Media Files.": the four above
  kTypesMp3 = 5,
  kTypesFlac = 6,
  kTypesOpus = 7,
  kTypesWma = 8,
  kTypesAllAudio = 9,  // every audio type the decoder reads
};
inline constexpr int kFileTypesCount = 10;

// The texts of the list, in index order.
QStringList FileTypeItems();

// The scanner's patterns for an index; an index outside the list gives the four of
// "All Known Media Files.".
QStringList FileTypePatterns(int index);

}  // namespace vorlind
