#include "core/batch/file_types.h"

namespace vorlind {
namespace {

const QStringList kAllKnown = {QStringLiteral("*.aac"), QStringLiteral("*.m4a"),
                               QStringLiteral("*.ogg"), QStringLiteral("*.wav")};

// Extensions FFmpeg's demuxers claim for audio-only files; video containers stay out, since a
// film found in a music folder is not meant to be converted.
const QStringList kAudioExtensions = {
    "mp3",  "mp2", "mp1", "flac", "opus", "ogg", "oga", "spx", "m4a", "m4b", "aac", "wav",
    "w64",  "wma", "aif", "aiff", "aifc", "ape", "wv",  "mpc", "mka", "dsf", "dff", "ac3",
    "eac3", "dts", "amr", "awb",  "au",   "snd", "caf", "tta", "tak", "shn", "ra",  "voc"};

QStringList PatternsOf(const QStringList& extensions) {
  QStringList patterns;
  for (const QString& extension : extensions) patterns << QStringLiteral("*.") + extension;
  return patterns;
}

}  // namespace

QStringList FileTypeItems() {
  return {QStringLiteral("*.aac"),
          QStringLiteral("*.m4a"),
          QStringLiteral("*.ogg"),
          QStringLiteral("*.wav"),
          QStringLiteral("All Known Media Files."),
          QStringLiteral("*.mp3"),
          QStringLiteral("*.flac"),
          QStringLiteral("*.opus"),
          QStringLiteral("*.wma"),
          QStringLiteral("All audio files")};
}

QStringList FileTypePatterns(int index) {
  if (index == kTypesAllAudio) return PatternsOf(kAudioExtensions);
  if (index < 0 || index >= kFileTypesCount || index == kTypesAllKnown) return kAllKnown;
  return {FileTypeItems()[index]};  // the item is its own pattern
}

}  // namespace vorlind
