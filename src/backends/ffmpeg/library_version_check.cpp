#include "backends/ffmpeg/library_version_check.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vorlind {

QString CheckLibraryVersions() {
  // A different major version has a different binary interface.
  if (AV_VERSION_MAJOR(avcodec_version()) != LIBAVCODEC_VERSION_MAJOR)
    return QStringLiteral("An incorrect version of libavcodec was loaded");
  if (AV_VERSION_MAJOR(avformat_version()) != LIBAVFORMAT_VERSION_MAJOR)
    return QStringLiteral("An incorrect version of libavformat was loaded");
  return {};
}

}  // namespace vorlind
