#pragma once

#include <QString>
#include <optional>

namespace vorlind {

// The twelve stored values of the main window, and the Fill menu's marks. An empty optional is a
// value that is missing or of the wrong type when read, and a value that is not written when saved.
struct TStoredSettings {
  bool KeyExists = false;  // read only: false on a first start (nothing stored at all)
  std::optional<int> Top;
  std::optional<int> Left;
  std::optional<int> FileTypesIndex;
  std::optional<QString> DestinationPath;
  std::optional<int> Size;
  std::optional<bool> Convert;
  std::optional<bool> ExpView;
  std::optional<int> CodecsIndex;
  std::optional<int> BitRateIndex;
  std::optional<bool> Shuffle;
  std::optional<bool> KeepStructure;
  std::optional<bool> DeleteSource;
  std::optional<bool> FillTight;
  std::optional<bool> FillSpread;
  std::optional<bool> FillAlbums;
  std::optional<bool> FillNoRepeats;
};

// Reads every value in its own guard: one bad value never stops the others. Integers and marks
// must read as whole numbers (any non-zero number is a checked mark). A DestinationPath missing
// from a key that exists reads as the empty text.
TStoredSettings ReadStoredSettings();

// The stored number of conversions at once, when it is a whole number from 1.
std::optional<int> ReadStoredJobs();

// Writes the values that are present, each on its own, in the order the program always has.
void WriteStoredSettings(const TStoredSettings& values);

}  // namespace vorlind
