#pragma once

#include <QString>
#include <QStringList>

#include "core/ports.h"

namespace vorlind {

inline constexpr quint32 kFlagsEncoderProgram = 0x40000;
inline constexpr quint32 kFlagsWriteWav = 64;

// The four first keep their stored indexes; the others follow them.
enum FormatIndex {
  kFormatAac = 0,
  kFormatM4a = 1,
  kFormatMp3 = 2,
  kFormatWav = 3,
  kFormatOpus = 4,
  kFormatFlac = 5,
  kFormatOgg = 6,
};
inline constexpr int kFormatCount = 7;
inline constexpr int kDefaultFormat = kFormatMp3;

// One output format: an item of "Convert into :".
struct TOutputFormat {
  const char* ItemText;       // the item of cbCodecs
  const char* ExtensionText;  // name suffix, then (AAC, M4A) what closes the command text
  const char* NameSuffix;     // what output file names end with
  const char* EncoderPlugin;  // file name in plugins/; empty for WAV (no encoder program)
  const char* CommandHead;    // the head of the command text after the program folder
  quint32 Flags;
};

// The format table; index must be 0..kFormatCount-1.
const TOutputFormat& OutputFormat(int index);
bool IsValidFormat(int index);
QStringList FormatItems();

// The preset labels that cbCodecsChange puts into cbBitRate for a format and a view; empty for
// an index outside the table.
QStringList PresetLabels(int formatIndex, bool expandedView);

// The command-line fragment of a preset position; empty for a position the table lacks.
QString PresetFragment(int formatIndex, int presetIndex, bool expandedView);

// The name of the process that encodes for this format: the encoder program, or for WAV the
// program's own executable (whose priority the slider then sets).
QString EncoderExeNameFor(int formatIndex, const QString& ownExecutableName);

// Builds what the encoder feed is started with. programFolder ends with a separator.
EncoderCommand BuildEncoderCommand(int formatIndex, int presetIndex, bool expandedView,
                                   const QString& workPath, const QString& programFolder);

// The rate an encoder that takes only rates (ascending; empty: any) is fed for a source at
// sourceRate: the source's own when taken; above the highest taken, the highest taken rate of the
// source's family (88200 and 176400 give 44100, 96000 and 192000 give 48000); below it, the
// smallest taken rate at or above the source of its family, or of any family for an unusual rate
// (37800 gives 44100); failing that, the highest taken rate.
int EncoderRateFor(int sourceRate, const QList<int>& rates);

}  // namespace vorlind
