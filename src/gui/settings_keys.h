#pragma once

// The names of the twelve values the main window keeps between starts, and of the Fill menu's
// marks after them, in QSettings("Kestrune", "Vorlind"). Read and written only by
// main_settings.cpp.
namespace vorlind::settings_keys {
inline constexpr const char* kOrganization = "Kestrune";
inline constexpr const char* kApplication = "Vorlind";

inline constexpr const char* kTop = "top";
inline constexpr const char* kLeft = "left";
inline constexpr const char* kFileTypes = "cbFileTypes";
inline constexpr const char* kDestinationPath = "DestinationPath";
inline constexpr const char* kSize = "Size";
inline constexpr const char* kConvert = "Cnvrt";
inline constexpr const char* kExpView = "ExpView";
inline constexpr const char* kCodecsIndex = "cbCodecs.Itemindex";
inline constexpr const char* kBitRateIndex = "cbBitRate.Itemindex";
inline constexpr const char* kShuffle = "Shuffle";
inline constexpr const char* kKeepStructure = "KeepStructure";
inline constexpr const char* kDeleteSource = "DeleteSource";

// The Fill menu's marks.
inline constexpr const char* kFillTight = "FillTight";
inline constexpr const char* kFillSpread = "FillSpread";
inline constexpr const char* kFillAlbums = "FillAlbums";
inline constexpr const char* kFillNoRepeats = "FillNoRepeats";

// Read, never written: how many files a run converts at once (one per core when missing).
inline constexpr const char* kJobs = "Jobs";
}  // namespace vorlind::settings_keys
