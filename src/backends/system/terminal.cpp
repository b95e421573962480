/*
 * Checks, through isatty, whether standard error is a terminal.
 */
#include "backends/system/terminal.h"

#include <unistd.h>

namespace vorlind {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace vorlind
