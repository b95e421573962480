/*
 * Sets process priorities and reports the results. ApplySliderPriority chooses between the
 * program's own process and the encoder. ApplyProcessPriority asks the ProcessControl port and
 * shows a not-found box itself. ReportPriorityFailure shows refusals, once per run when the caller
 * passes a flag.
 */
#include "core/engine/priority.h"

#include <algorithm>

namespace vorlind {

QString ExeFileNamePart(const QString& name) {
  // Starting at -1 lets a name with no separator come back whole from mid(0); the rightmost of the
  // three separators wins, e.g. "C:\bin/lame.exe" gives "lame.exe".
  qsizetype last = -1;
  for (const QChar separator : {QChar('/'), QChar('\\'), QChar(':')})
    last = std::max(last, name.lastIndexOf(separator));
  return name.mid(last + 1);
}

PriorityResult ApplyProcessPriority(ProcessControl& control, RunView& view, qint64 processId,
                                    const QString& exeName, int code) {
  const PriorityResult result = control.SetProcessPriority(processId, exeName, code);
  if (result.State == PriorityResult::Status::NotFound)
    view.ShowMessage(QStringLiteral("Cannot find ") + exeName,
                     QString::fromLatin1(kApplicationTitle), MessageIcon::None);
  return result;
}

QString SystemErrorMessage(const PriorityResult& result) {
  return QStringLiteral("System Error.  Code: %1.\n%2").arg(result.ErrorCode).arg(result.ErrorText);
}

void ReportPriorityFailure(RunView& view, const PriorityResult& result, bool* shownFlag) {
  if (result.State != PriorityResult::Status::Failed) return;
  if (shownFlag) {
    if (*shownFlag) return;
    *shownFlag = true;
  }
  view.ShowMessage(SystemErrorMessage(result), QString::fromLatin1(kApplicationTitle),
                   MessageIcon::Error);
}

void ApplySliderPriority(ProcessControl& control, RunView& view, qint64 encoderProcessId,
                         const QString& encoderExeName, int sliderPosition) {
  if (encoderExeName.isEmpty()) {
    // With no encoder name (WAV), the slider position minus one goes to the program's own process.
    control.SetOwnPriority(sliderPosition - 1);
    return;
  }
  const PriorityResult result = ApplyProcessPriority(
      control, view, encoderProcessId, ExeFileNamePart(encoderExeName), sliderPosition + 1);
  ReportPriorityFailure(view, result);
}

}  // namespace vorlind
