#include "backends/system/process_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace vorlind {
namespace {

// The executable's file name: the target of /proc/PID/exe, else the kernel's short name.
QString ExecutableName(const QString& procDir) {
  QString target = QFile::symLinkTarget(procDir + "/exe");
  if (!target.isEmpty()) {
    // A replaced or removed executable still names the process it started.
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted)) target.chop(deleted.size());
    return QFileInfo(target).fileName();
  }
  QFile comm(procDir + "/comm");
  if (!comm.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(comm.readAll()).remove(QLatin1Char('\n'));
}

// The real user id from /proc/PID/status; false when the process has gone.
bool RealUid(const QString& procDir, uid_t* uid) {
  QFile status(procDir + "/status");
  if (!status.open(QIODevice::ReadOnly)) return false;
  // Files under /proc report a size of 0, so they are read whole rather than line by line.
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("Uid:")) {
      bool ok = false;
      const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
      *uid = static_cast<uid_t>(fields.value(0).toULong(&ok));
      return ok;
    }
  }
  return false;
}

// setpriority(PRIO_PROCESS) acts on one thread, so every thread of the process gets the value;
// threads started later inherit it from the thread that starts them.
// Returns 0, or the errno of the first refused change. A process that ends meanwhile is ESRCH.
int SetNiceOfEveryThread(const QString& procDir, int nice) {
  const QStringList tasks = QDir(procDir + "/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  if (tasks.isEmpty()) return ESRCH;
  bool anySet = false;
  for (const QString& task : tasks) {
    bool ok = false;
    const id_t tid = task.toUInt(&ok);
    if (!ok) continue;
    if (setpriority(PRIO_PROCESS, tid, nice) == 0) {
      anySet = true;
      continue;
    }
    const int error = errno;
    if (error == ESRCH) continue;  // that thread has just ended
    return error;
  }
  return anySet ? 0 : ESRCH;
}

PriorityResult Failure(int error) {
  PriorityResult result;
  result.State = PriorityResult::Status::Failed;
  result.ErrorCode = error;
  result.ErrorText = QString::fromLocal8Bit(std::strerror(error));
  return result;
}

}  // namespace

bool ProcessPriority::NiceOfCode(int code, int* nice) {
  switch (code) {
    case 1:
      *nice = 19;
      return true;
    case 2:
      *nice = 0;
      return true;
    case 3:
      *nice = -10;
      return true;
    default:
      return false;
  }
}

QString ProcessPriority::MatchKey(const QString& name) {
  qsizetype begin = 0;
  qsizetype end = name.size();
  while (begin < end && name.at(begin).unicode() <= 0x20) ++begin;
  while (end > begin && name.at(end - 1).unicode() <= 0x20) --end;
  return name.mid(begin, end - begin).toUpper();
}

PriorityResult ProcessPriority::SetProcessPriority(qint64 processId, const QString& exeName,
                                                   int code) {
  int nice = 0;
  if (!NiceOfCode(code, &nice)) return Failure(EINVAL);
  PriorityResult result;
  result.State = PriorityResult::Status::NotFound;
  if (processId <= 0) return result;
  const QString dir = QStringLiteral("/proc/%1").arg(processId);
  uid_t owner = 0;
  // The name guards against a process id taken over by another program after ours ended.
  if (!RealUid(dir, &owner) || owner != getuid()) return result;
  if (MatchKey(ExecutableName(dir)) != MatchKey(exeName)) return result;
  const int error = SetNiceOfEveryThread(dir, nice);
  if (error == ESRCH) return result;  // ended between the look and the change
  if (error != 0) return Failure(error);
  result.State = PriorityResult::Status::Ok;
  return result;
}

void ProcessPriority::SetOwnPriority(int value) {
  int nice = 0;
  if (!NiceOfCode(value + 2, &nice)) return;
  SetNiceOfEveryThread(QStringLiteral("/proc/self"), nice);
}

}  // namespace vorlind
