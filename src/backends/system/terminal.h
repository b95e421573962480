#pragma once

namespace vorlind {

// Whether standard error goes to a terminal (progress lines are drawn only there).
bool StandardErrorIsTerminal();

}  // namespace vorlind
