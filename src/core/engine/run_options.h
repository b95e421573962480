#pragma once

#include <QString>
#include <QStringList>

#include "core/engine/formats.h"

namespace vorlind {

// kUpdateExisting (the command line's only) replaces an output only when its source is newer.
enum OverwritePolicy {
  kCreateNewFile = 0,
  kOverwriteExisting = 1,
  kSkipFile = 2,
  kUpdateExisting = 3
};

// The options of a run, read from the main window's controls or the command line.
struct TRunOptions {
  int FormatIndex = kDefaultFormat;         // cbCodecs
  int PresetIndex = 0;                      // cbBitRate
  bool ExpandedView = false;                // cbExpView
  bool KeepStructure = false;               // cbKeepStructure
  bool DeleteSource = false;                // cbDeleteSource
  bool Shuffle = true;                      // cbShuffle
  int OverwritePolicy = kCreateNewFile;     // cbOverwriting
  bool Convert = false;                     // cbConvert: converting mode, else copy mode
  int FileTypesIndex = 4;                   // cbFileTypes: see core/batch/file_types.h
  QStringList FilePatterns;                 // the command line's own list; replaces the index
  QString SizeText = QStringLiteral("20");  // EditMax, whole megabytes
  int Jobs = 1;                             // conversions at once
  int CoverMaxPixels = 0;                   // covers scaled to fit this square; 0: kept as they are
  // Keeping folders: those below the source entry a file was found under, else (the window's
  // way) its whole path below the root.
  bool StructureBelowSource = false;
  bool SafeNames = false;  // player-safe names even where the file system takes any
  bool DryRun = false;     // plan the run, list it, write nothing
  // The fill options of a random run (see core/batch/fill_plan.h); all off: the plain fill.
  bool FillTight = false;    // after the crossing pick, every smaller file that still fits
  bool Spread = false;       // every artist once before any twice; albums alike within one
  bool WholeAlbums = false;  // albums picked whole, in track order
  bool NoRepeats = false;    // files placed in this destination by earlier fills come last
  int MaxPerFolder = 0;      // > 0: the fill goes into subfolders 001, 002, ... of this many
};

}  // namespace vorlind
