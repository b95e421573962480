#pragma once

#include <QString>

#include "core/ports.h"

namespace vorlind {

// Process priority on Linux: sets nice values (Idle 19, Normal 0, High -10) on every thread of
// one process, found under /proc by its id. Raising priority needs CAP_SYS_NICE (or a high enough
// RLIMIT_NICE); without it the change is refused and reported as Failed.
class ProcessPriority : public ProcessControl {
 public:
  // Only a process whose real user is ours; codes other than 1..3 fail with EINVAL.
  PriorityResult SetProcessPriority(qint64 processId, const QString& exeName, int code) override;
  // Values other than -1..1 and refused changes are ignored.
  void SetOwnPriority(int value) override;

  // The nice value of a priority code (1 Idle, 2 Normal, 3 High); false for other codes.
  static bool NiceOfCode(int code, int* nice);
  // Trims characters up to U+0020 from both ends and upper-cases: the comparison key of a name.
  static QString MatchKey(const QString& name);
};

}  // namespace vorlind
