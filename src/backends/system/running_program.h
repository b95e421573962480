#pragma once

#include <QString>

namespace vorlind {

// The folder of the running executable, with a trailing separator, and its file name: from
// /proc/self/exe, which names the real file rather than a link it was started through; from Qt's
// idea of the program where that does not exist (then a QCoreApplication must exist).
QString RunningProgramFolder();
QString RunningProgramFileName();

}  // namespace vorlind
