/*
 * Finds the running executable's folder and file name; each call reads /proc/self/exe afresh and
 * falls back to QCoreApplication's paths when that entry is absent.
 */
#include "backends/system/running_program.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vorlind {

QString RunningProgramFolder() {
  QFileInfo exe(QStringLiteral("/proc/self/exe"));
  QString folder = exe.exists() ? QFileInfo(exe.symLinkTarget()).absolutePath()
                                : QCoreApplication::applicationDirPath();
  // The separator is added only when missing, so a root folder "/" stays "/".
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

QString RunningProgramFileName() {
  QFileInfo exe(QStringLiteral("/proc/self/exe"));
  if (exe.exists()) return QFileInfo(exe.symLinkTarget()).fileName();
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

}  // namespace vorlind
