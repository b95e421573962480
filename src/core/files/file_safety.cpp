/*
 * Wraps file-system checks and renames, passing Qt paths in the local file-name encoding and
 * giving failures in strerror's words. RenameInPlace tries the port's no-replace rename first and
 * maps its errno through RenameOutcome. WriteProblem reaches a folder that exists through
 * NearestExistingPath.
 */
#include "core/files/file_safety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vorlind {
namespace {

std::filesystem::path NativePath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

bool NameTaken(const QString& path) {
  if (path.isEmpty()) return false;
  std::error_code error;
  // symlink_status does not follow a link, so a dangling link counts; with the error code a failed
  // look-up reads as not taken and never throws.
  return std::filesystem::exists(std::filesystem::symlink_status(NativePath(path), error));
}

bool IsRegularFile(const QString& path) {
  if (path.isEmpty()) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::status(NativePath(path), error));
}

bool SameFile(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  std::error_code error;
  const bool same = std::filesystem::equivalent(NativePath(a), NativePath(b), error);
  // equivalent sets an error when either path is missing; the result is then false whatever same
  // holds.
  return !error && same;
}

QString NearestExistingPath(const QString& path) {
  QString probe = QDir::cleanPath(QDir::current().absoluteFilePath(path));
  // Climbs one parent at a time; a path that is its own parent is the root, and nothing existing
  // gives empty.
  while (!QFileInfo::exists(probe)) {
    const QString parent = QFileInfo(probe).path();
    if (parent == probe) return {};
    probe = parent;
  }
  return probe;
}

QString WriteProblem(const QString& folder) {
  const QString probe = NearestExistingPath(folder);
  if (!QFileInfo(probe).isDir()) return SystemText(ENOTDIR);
  // QTemporaryFile removes its file when it goes out of scope, so the probe leaves nothing behind.
  QTemporaryFile file(probe + QStringLiteral("/.vorlind-probe-XXXXXX"));
  if (file.open()) return {};
  return file.errorString();
}

QString WriteFailure(const QFileDevice& device, int error) {
  return error != 0 ? SystemText(error) : device.errorString();
}

RenameResult RenameInPlace(SystemActions& system, const QString& from, const QString& to,
                           bool replace) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  int error = 0;
  if (replace) {
    // rename(2) replaces the entry itself; a link at the target is never followed.
    if (std::rename(source.constData(), target.constData()) != 0) error = errno;
  } else {
    error = system.RenameNoReplace(from, to);
    // File systems that cannot refuse atomically: look first, then rename.
    if (error == EINVAL || error == ENOSYS) {
      error = 0;
      if (NameTaken(to)) {
        error = EEXIST;
      } else if (std::rename(source.constData(), target.constData()) != 0) {
        error = errno;
      }
    }
  }
  // A folder with entries at the target can be reported as ENOTEMPTY; without replace that is a
  // taken name too.
  if (error == ENOTEMPTY && !replace) error = EEXIST;
  return RenameOutcome(error);
}

RenameResult RenameOutcome(int error) {
  RenameResult result;
  // Only EEXIST gives NameTaken, with no reason text; 0 keeps the default Done.
  if (error == EEXIST) {
    result.State = RenameResult::Status::NameTaken;
  } else if (error != 0) {
    result.State = RenameResult::Status::Failed;
    result.Reason = SystemText(error);
  }
  return result;
}

}  // namespace vorlind
