#pragma once

#include <QString>

#include "core/ports.h"

namespace vorlind {

// The caption of the program's plain message boxes.
inline constexpr char kApplicationTitle[] = "Vorlind";

// The file-name part of a name: the text after its last '/', '\\' or ':' (all of it when none).
QString ExeFileNamePart(const QString& name);

// Gives the process processId, our encoder named exeName, the priority of code (1 Idle,
// 2 Normal, 3 High). When it is not there (ended, or never started), shows "Cannot find " +
// exeName (as passed) in a plain box titled "Vorlind". A refused change is returned, not
// shown: the caller decides how often to show it.
PriorityResult ApplyProcessPriority(ProcessControl& control, RunView& view, qint64 processId,
                                    const QString& exeName, int code);

// "System Error.  Code: N." and, on the next line, the system's text of the error.
QString SystemErrorMessage(const PriorityResult& result);

// Shows a refused change in an error box titled "Vorlind". With shownFlag, the box is shown only
// while *shownFlag is false, which is then set: the conversion shows it once per run.
void ReportPriorityFailure(RunView& view, const PriorityResult& result, bool* shownFlag = nullptr);

// The progress window's slider: with an encoder name, the encoder process gets position + 1
// and a refusal is shown every time; with none, the program's own process gets position - 1.
void ApplySliderPriority(ProcessControl& control, RunView& view, qint64 encoderProcessId,
                         const QString& encoderExeName, int sliderPosition);

}  // namespace vorlind
