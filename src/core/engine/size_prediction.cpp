/*
 * Predicts output sizes from preset text. PresetKbps fetches the preset's command fragment and
 * reads the option that sets its rate or quality, which depends on the format. A quality level
 * becomes a typical rate through a table. PredictedOutputBytes multiplies that rate by the
 * duration.
 */
#include "core/engine/size_prediction.h"

#include <QRegularExpression>
#include <QString>
#include <cmath>

#include "core/engine/formats.h"

namespace vorlind {
namespace {

// CD audio's PCM rate, 1411.2 kbit/s; WAV and any index outside the switch take it.
constexpr double kPcmKbps = 44100.0 * 2 * 16 / 1000;
constexpr double kFlacShare = 0.6;  // of PCM, for typical music

// What LAME's VBR levels 0 to 9 typically give.
constexpr double kLameVbr[] = {245, 225, 190, 175, 165, 130, 115, 100, 85, 65};
// What oggenc's quality levels -1 to 10 aim at.
constexpr double kVorbisQuality[] = {45, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 500};

// The integer after option and one space, as a double, e.g. 2 for "-V" in "-V 2"; NaN when the
// fragment lacks it.
double Number(const QString& fragment, const QString& option) {
  const QRegularExpression pattern(QRegularExpression::escape(option) +
                                   QStringLiteral(" (-?\\d+)"));
  const QRegularExpressionMatch match = pattern.match(fragment);
  return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

// A missing number (NaN) falls to the low end, so an unreadable preset picks a table's first entry
// or the smallest rate.
double Clamped(double value, double low, double high) {
  return std::isnan(value) ? low : std::min(std::max(value, low), high);
}

}  // namespace

double PresetKbps(int formatIndex, int presetIndex, bool expandedView) {
  const QString fragment = PresetFragment(formatIndex, presetIndex, expandedView);
  switch (formatIndex) {
    case kFormatAac:
    case kFormatM4a: {
      const double rate = Number(fragment, QStringLiteral("-b"));
      // faac's quality N gives about N x 0.64 kbit/s per channel.
      return std::isnan(rate) ? Clamped(Number(fragment, QStringLiteral("-q")), 10, 500) * 1.28
                              : rate;
    }
    case kFormatMp3: {
      // A constant or average rate wins, then the named presets, then the -V level, e.g. "-V 2"
      // gives kLameVbr[2], 190.
      for (const char* option : {"-b", "--abr"}) {
        const double rate = Number(fragment, QString::fromLatin1(option));
        if (!std::isnan(rate)) return rate;
      }
      if (fragment.contains(QLatin1String("insane"))) return 320;
      if (fragment.contains(QLatin1String("extreme"))) return 245;
      if (fragment.contains(QLatin1String("medium"))) return 165;
      if (fragment.contains(QLatin1String("standard")) || fragment.contains(QLatin1String("r3mix")))
        return 190;
      return kLameVbr[int(Clamped(Number(fragment, QStringLiteral("-V")), 0, 9))];
    }
    case kFormatOpus:
      return Clamped(Number(fragment, QStringLiteral("--bitrate")), 6, 512);
    case kFormatOgg:
      // The +1 shifts qualities -1..10 onto indexes 0..11, e.g. "-q 5" gives 160.
      return kVorbisQuality[int(Clamped(Number(fragment, QStringLiteral("-q")), -1, 10)) + 1];
    case kFormatFlac:
      return kPcmKbps * kFlacShare;
    default:
      return kPcmKbps;
  }
}

qint64 PredictedOutputBytes(int formatIndex, int presetIndex, bool expandedView, double seconds) {
  // A negative duration counts as zero; kbit/s times 1000 over 8 is bytes per second, e.g. 200 s
  // at 190 gives 4750000.
  const double bytes =
      std::max(seconds, 0.0) * PresetKbps(formatIndex, presetIndex, expandedView) * 1000.0 / 8.0;
  return qint64(std::llround(bytes));
}

}  // namespace vorlind
