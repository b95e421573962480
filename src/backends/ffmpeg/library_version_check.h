#pragma once

#include <QString>

namespace vorlind {

// Empty when the libavcodec and libavformat loaded at run time have the major versions the
// program was compiled against; otherwise the message to show before the program ends.
QString CheckLibraryVersions();

}  // namespace vorlind
