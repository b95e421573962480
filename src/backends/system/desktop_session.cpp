/*
 * Provides desktop-session services: moving files to the freedesktop.org trash, running a shutdown
 * command, forwarding renames and unnamed-file operations, and caching open commands per
 * extension. MoveToTrash picks a trash on the file's own volume through TrashFor and claims a name
 * there with MoveIntoTrash. When no trash works, it deletes the file outright. OpenCommand keeps a
 * map from lower-cased extension to command behind a mutex, filled on the first lookup by
 * FindDesktopOpenCommand.
 */
#include "backends/system/desktop_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>
#include <cstdio>

#include "backends/system/desktop_open_command.h"
#include "backends/system/rename_no_replace.h"

namespace vorlind {
namespace {

constexpr char kShutdownVariable[] = "VORLIND_SHUTDOWN_COMMAND";
// The shutdown command gets one minute before it is killed.
constexpr int kShutdownTimeoutMs = 60000;

bool DeviceOf(const QString& path, dev_t* device) {
  struct stat info {};
  // lstat describes a link itself rather than its target, so a link's volume is the one the link
  // lies on.
  if (lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  *device = info.st_dev;
  return true;
}

// A trash folder with its files/ and info/ folders, made private when it is created.
bool PrepareTrash(const QString& trash) {
  // Only a trash this call creates is made owner-only; an existing one keeps its permissions.
  const bool existed = QFileInfo(trash).isDir();
  if (!QDir().mkpath(trash + QStringLiteral("/files")) ||
      !QDir().mkpath(trash + QStringLiteral("/info")))
    return false;
  if (!existed)
    QFile::setPermissions(trash,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return true;
}

// The trash for a file by the freedesktop.org trash rules: the home trash when the
// file lies on its volume, else $topdir/.Trash/$uid (when .Trash is a sticky folder, not a
// link) or $topdir/.Trash-$uid. Empty when none can be used: files never cross volumes here.
QString TrashFor(const QString& path) {
  dev_t fileDevice{};
  if (!DeviceOf(path, &fileDevice)) return {};

  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!data.isEmpty() && QDir::isAbsolutePath(data)) {
    const QString home = data + QStringLiteral("/Trash");
    QString probe = home;
    // The home trash may not exist yet, so its nearest existing ancestor stands in for its volume.
    // The climb stops at the root, whose path() is itself.
    while (!QFileInfo::exists(probe) && QFileInfo(probe).path() != probe)
      probe = QFileInfo(probe).path();
    dev_t homeDevice{};
    // The home trash is used only when it is on the file's own volume, so the later rename never
    // has to cross volumes.
    if (DeviceOf(probe, &homeDevice) && homeDevice == fileDevice)
      return PrepareTrash(home) ? home : QString();
  }

  // The root of the mount holding the file's folder serves as $topdir.
  const QString top = QStorageInfo(QFileInfo(path).absolutePath()).rootPath();
  if (top.isEmpty()) return {};
  const QString uid = QString::number(getuid());
  const QString shared = QDir(top).filePath(QStringLiteral(".Trash"));
  struct stat sharedInfo {};
  // The shared .Trash is used only when it is a real folder (lstat, so not a link) with the sticky
  // bit; otherwise the per-user .Trash-uid is tried.
  if (lstat(QFile::encodeName(shared).constData(), &sharedInfo) == 0 &&
      S_ISDIR(sharedInfo.st_mode) && (sharedInfo.st_mode & S_ISVTX)) {
    const QString mine = shared + QLatin1Char('/') + uid;
    if (PrepareTrash(mine)) return mine;
  }
  const QString own = QDir(top).filePath(QStringLiteral(".Trash-") + uid);
  return PrepareTrash(own) ? own : QString();
}

// Claims a free name in the trash by creating its info file, then moves the file there.
bool MoveIntoTrash(const QString& path, const QString& trash) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // The counter goes before the last dot, and a leading dot is no extension: song.mp3 becomes
  // song.2.mp3, and .hidden becomes .hidden.2.
  const QString base = dot > 0 ? name.left(dot) : name;
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  const QByteArray record =
      "[Trash Info]\nPath=" + QUrl::toPercentEncoding(info.absoluteFilePath(), "/") +
      "\nDeletionDate=" +
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() + "\n";
  // Up to 9999 names are tried before giving up.
  for (int n = 1; n < 10000; ++n) {
    const QString trashName =
        n == 1 ? name : base + QLatin1Char('.') + QString::number(n) + extension;
    const QString infoPath = trash + QStringLiteral("/info/") + trashName + ".trashinfo";
    const QString filePath = trash + QStringLiteral("/files/") + trashName;
    QFile infoFile(infoPath);
    // NewOnly fails when the info file already exists, which makes claiming a name atomic. An
    // existing record moves on to the next number, and any other failure gives up.
    if (!infoFile.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (QFileInfo::exists(infoPath)) continue;
      return false;
    }
    // isSymLink also catches a dangling link, which exists() does not see.
    if (QFileInfo::exists(filePath) || QFileInfo(filePath).isSymLink()) {
      infoFile.close();  // a stray file without its record: leave both alone
      continue;
    }
    const bool written = infoFile.write(record) == record.size() && infoFile.flush();
    infoFile.close();
    // rename stays within one volume here. On any failure the claimed record is removed and the
    // move is reported as failed.
    if (written && std::rename(QFile::encodeName(path).constData(),
                               QFile::encodeName(filePath).constData()) == 0)
      return true;
    QFile::remove(infoPath);
    return false;
  }
  return false;
}

}  // namespace

bool DesktopSession::MoveToTrash(const QString& path) {
  const QFileInfo info(path);
  // A dangling link still counts as present and is itself trashed or removed.
  if (!info.exists() && !info.isSymLink()) return false;
  const QString trash = TrashFor(path);
  if (!trash.isEmpty() && MoveIntoTrash(path, trash)) return true;
  // Without a usable trash, or when the move fails, the file is deleted permanently.
  return QFile::remove(path);
}

QStringList DesktopSession::ShutdownCommand() {
  if (qEnvironmentVariableIsSet(kShutdownVariable)) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // The variable is split on whitespace with no quoting. If it is set but blank, the command is
    // empty, which Shutdown reports.
    return qEnvironmentVariable(kShutdownVariable).split(blanks, Qt::SkipEmptyParts);
  }
  return {QStringLiteral("systemctl"), QStringLiteral("poweroff")};
}

bool DesktopSession::Shutdown(QString* error) {
  const auto report = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  QStringList command = ShutdownCommand();
  if (command.isEmpty())
    return report(QStringLiteral("%1 names no command.").arg(QLatin1String(kShutdownVariable)));
  QProcess process;
  // Merged channels let the failure message carry both standard output and error text.
  process.setProcessChannelMode(QProcess::MergedChannels);
  const QString program = command.takeFirst();
  process.start(program, command);
  if (!process.waitForStarted())
    return report(QStringLiteral("Cannot start %1: %2").arg(program, process.errorString()));
  if (!process.waitForFinished(kShutdownTimeoutMs)) {
    // A command still running after the timeout is killed and waited for before the error is
    // returned.
    process.kill();
    process.waitForFinished();
    return report(QStringLiteral("%1 did not finish.").arg(program));
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // An empty output leaves a trailing space, which trimmed removes.
    return report(QStringLiteral("%1 failed (exit status %2). %3")
                      .arg(program)
                      .arg(process.exitCode())
                      .arg(output)
                      .trimmed());
  }
  return true;
}

int DesktopSession::RenameNoReplace(const QString& from, const QString& to) {
  return vorlind::RenameNoReplace(from, to);
}

int DesktopSession::OpenUnnamed(const QString& folder) { return vorlind::OpenUnnamed(folder); }

int DesktopSession::NameUnnamed(int fd, const QString& to) { return vorlind::NameUnnamed(fd, to); }

QString DesktopSession::OpenCommand(const QString& ext) {
  if (ext.isEmpty()) return {};
  // Keys are lower-cased so that .MP3 and .mp3 share one entry. Empty results are cached too, so
  // an unregistered extension is searched only once.
  const QString key = ext.toLower();
  {
    QMutexLocker lock(&openCommandsMutex_);
    const auto found = openCommands_.constFind(key);
    if (found != openCommands_.constEnd()) return *found;
  }
  // Looked up unlocked: two threads may both look, and find the same.
  const QString command = FindDesktopOpenCommand(ext);
  QMutexLocker lock(&openCommandsMutex_);
  // A second thread's insert stores the same command again, which is harmless.
  openCommands_.insert(key, command);
  return command;
}

}  // namespace vorlind
