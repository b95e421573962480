#include "core/batch/copier.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/files/file_safety.h"

namespace vorlind {
namespace {

enum class Outcome { Copied, Failed, Cancelled };

constexpr int kMaxCopyNumber = 1000000;

constexpr QFileDevice::Permission kModeBits[] = {
    QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner,
    QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup,
    QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther};

}  // namespace

Copier::Copier(SystemActions& system, CopyProgress* progress)
    : system_(system), progress_(progress) {}

QString Copier::CollisionName(const QString& fileName, int n) {
  if (n <= 0) return fileName;
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString base = dot > 0 ? fileName.left(dot) : fileName;
  const QString extension = dot > 0 ? fileName.mid(dot) : QString();
  const QString suffix = n == 1 ? QStringLiteral(" - Copy") : QStringLiteral(" - Copy (%1)").arg(n);
  return base + suffix + extension;
}

CopyResult Copier::Plan(const QStringList& files, const QString& destination,
                        const TNameRules& rules) {
  CopyResult result;
  const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(destination));
  // Names planned here count as taken, as the copies made before them would be; a player's file
  // system does not tell case apart.
  QSet<QString> planned;
  const auto key = [&rules](const QString& path) {
    return rules.LimitInUtf16 && rules.Safe ? path.toCaseFolded() : path;
  };
  QHash<QString, int> nextNumber;
  for (const QString& source : files) {
    if (source.isEmpty()) continue;
    const QFileInfo info(source);
    if (!info.exists()) {
      result.Failures.append({source, QStringLiteral("The file no longer exists.")});
      continue;
    }
    if (!info.isFile()) {
      result.Failures.append({source, QStringLiteral("It is not a file.")});
      continue;
    }
    const QString name = SafeComponent(info.fileName(), rules);
    for (int n = nextNumber.value(name, 0); n < kMaxCopyNumber; ++n) {
      const QString target = folder + QLatin1Char('/') + CollisionName(name, n);
      if (NameTaken(target) || planned.contains(key(target))) continue;
      planned.insert(key(target));
      nextNumber.insert(name, n + 1);
      result.Copied << target;
      result.Sources << source;
      result.Sizes << info.size();
      result.CopiedBytes += info.size();
      break;
    }
  }
  return result;
}

CopyResult Copier::Copy(const QStringList& files, const QString& destination) {
  CopyResult result;
  QStringList sources;
  for (const QString& file : files)
    if (!file.isEmpty()) sources << file;
  if (sources.isEmpty()) return result;  // nothing to copy: not even the folder is made

  // The total is measured for the progress shown, and only then.
  qint64 total = 0;
  std::vector<qint64> measured(static_cast<size_t>(sources.size()), 0);
  if (progress_) {
    for (size_t i = 0; i < measured.size(); ++i) {
      const QFileInfo info(sources.at(static_cast<qsizetype>(i)));
      measured[i] = info.isFile() ? info.size() : 0;
      total += measured[i];
    }
  }

  const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(destination));
  if (destination.isEmpty() || !QDir().mkpath(folder)) {
    for (const QString& source : sources)
      result.Failures.append({source, QStringLiteral("Cannot create the folder %1.").arg(folder)});
    return result;
  }

  const TNameRules rules = NameRulesFor(folder, safeNames_);
  std::vector<char> buffer(static_cast<size_t>(kChunkSize));
  // Per source name, the first number not yet known to be taken, so that thousands of files
  // named alike do not each test every name before theirs again.
  QHash<QString, int> nextNumber;
  qint64 done = 0;
  const int count = static_cast<int>(sources.size());
  for (int index = 0; index < count; ++index) {
    const QString& source = sources.at(index);
    if (progress_) {
      if (progress_->CancelRequested()) {
        result.Cancelled = true;
        break;
      }
      progress_->FileStarted(source, index, count);
    }
    const qint64 doneBefore = done;

    // Reports a failure of this file; its bytes leave the running total.
    const auto fail = [&](const QString& reason) {
      result.Failures.append({source, reason});
      total = std::max<qint64>(0, total - measured[static_cast<size_t>(index)]);
      done = doneBefore;
      if (progress_) progress_->BytesCopied(done, total);
      return Outcome::Failed;
    };

    const Outcome outcome = [&]() -> Outcome {
      // The type, asked first, comes with the one stat that answers existence and the mode too.
      const QFileInfo info(source);
      const bool isFile = info.isFile();
      if (!info.exists()) return fail(QStringLiteral("The file no longer exists."));
      if (!isFile) return fail(QStringLiteral("It is not a file."));
      QFile input(source);
      if (!input.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read the file: %1").arg(input.errorString()));

      // In the destination itself, so that naming it never crosses file systems: a file without
      // a name where the file system has them (named straight into place: one directory step),
      // else a hidden work file renamed into place.
      QFile unnamed;
      QTemporaryFile named(folder + QStringLiteral("/.vorlind-copy-XXXXXX.part"));
      const int fd = system_.OpenUnnamed(folder);
      if (fd >= 0 ? !unnamed.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
                  : !named.open())
        return fail(QStringLiteral("Cannot write in the folder: %1")
                        .arg(fd >= 0 ? unnamed.errorString() : named.errorString()));
      QFile& work = fd >= 0 ? unnamed : static_cast<QFile&>(named);

      for (;;) {
        const qint64 read = input.read(buffer.data(), kChunkSize);
        if (read < 0)
          return fail(QStringLiteral("Cannot read the file: %1").arg(input.errorString()));
        if (read == 0) break;
        errno = 0;
        if (work.write(buffer.data(), read) != read)
          return fail(QStringLiteral("Cannot write the copy: %1").arg(WriteFailure(work, errno)));
        done += read;
        total = std::max(total, done);  // the file grew since it was measured
        if (progress_) {
          progress_->BytesCopied(done, total);
          if (progress_->CancelRequested()) return Outcome::Cancelled;
        }
      }
      errno = 0;
      if (!work.flush())
        return fail(QStringLiteral("Cannot write the copy: %1").arg(WriteFailure(work, errno)));
      // The "user" bits say what we may do (everything, as root), not the file's mode: only the
      // mode's bits are asked for, which the stat answered already.
      QFileDevice::Permissions mode;
      for (const QFileDevice::Permission bit : kModeBits)
        if (info.permission(bit)) mode |= bit;
      work.setPermissions(mode);
      // After the last write, which would otherwise set the time anew. The open file's time is
      // in UTC: no time zone is looked up twice for nothing.
      work.setFileTime(input.fileTime(QFileDevice::FileModificationTime),
                       QFileDevice::FileModificationTime);

      // Never replaces a file, nor writes through a link at the name: a name taken meanwhile
      // moves on to the next one. Naming never falls back to copying.
      const QString name = SafeComponent(info.fileName(), rules);
      for (int n = nextNumber.value(name, 0); n < kMaxCopyNumber; ++n) {
        const QString target = folder + QLatin1Char('/') + CollisionName(name, n);
        const RenameResult renamed =
            fd >= 0 ? RenameOutcome(system_.NameUnnamed(fd, target))
                    : RenameInPlace(system_, named.fileName(), target, /*replace=*/false);
        if (renamed.State == RenameResult::Status::NameTaken) continue;
        if (!renamed.Ok())
          return fail(QStringLiteral("Cannot name the copy: %1").arg(renamed.Reason));
        named.setAutoRemove(false);  // the work file is now the copy
        nextNumber.insert(name, n + 1);
        result.Copied << target;
        result.Sources << source;
        result.Sizes << done - doneBefore;
        result.CopiedBytes += done - doneBefore;
        return Outcome::Copied;
      }
      return fail(QStringLiteral("No free name for the copy."));
    }();

    if (outcome == Outcome::Cancelled) {
      result.Cancelled = true;
      break;
    }
  }
  return result;
}

}  // namespace vorlind
