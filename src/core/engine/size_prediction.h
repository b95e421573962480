#pragma once

#include <QtGlobal>

namespace vorlind {

// The average bit rate a preset's output comes out at, in kbit/s, for stereo music at 44.1 kHz:
// what the preset asks the encoder for, or for quality levels what the encoder typically gives.
double PresetKbps(int formatIndex, int presetIndex, bool expandedView);

// The size an output of seconds of audio is predicted to have, from the preset's bit rate. Only a
// prediction: a quality level's rate depends on the music, a lossless one on how it compresses.
qint64 PredictedOutputBytes(int formatIndex, int presetIndex, bool expandedView, double seconds);

}  // namespace vorlind
