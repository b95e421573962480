#include "core/batch/file_info.h"

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <limits>

#include "core/engine/job_state.h"

namespace vorlind {
namespace {

bool IsSeparator(QChar c) {
#ifdef Q_OS_WIN
  return c == u'/' || c == u'\\' || c == u':';
#else
  return c == u'/';
#endif
}

qsizetype LastSeparator(const QString& path) {
  for (qsizetype i = path.size() - 1; i >= 0; --i) {
    if (IsSeparator(path[i])) return i;
  }
  return -1;
}

QString DrivePart(const QString& path) {
  if (path.size() >= 2 && path[1] == u':' && path[0].isLetter()) return path.left(2);
  // "//server/share/..." (or with backslashes): up to the separator after the share name.
  if (path.size() >= 2 && (path[0] == u'/' || path[0] == u'\\') && path[1] == path[0]) {
    qsizetype seen = 0;
    for (qsizetype i = 2; i < path.size(); ++i) {
      if (path[i] == u'/' || path[i] == u'\\') {
        if (++seen == 2) return path.left(i);
      }
    }
    return path;
  }
  return {};
}

// Days since 1899-12-30 with the time of day as fraction; before that day the whole part is
// negative and the fraction still counts forward, as OLE dates do.
double OleDate(const QDateTime& local) {
  if (!local.isValid()) return 0;
  const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(local.date()));
  const double fraction = local.time().msecsSinceStartOfDay() / 86400000.0;
  return days >= 0 ? days + fraction : days - fraction;
}

// A UTC time as a local-time OLE date. Qt re-reads the zone for every local conversion, which
// dominated the cost of a file's information, so the offset is kept per hour of UTC time; an
// hour in which the offset changes is converted directly, and the kept offsets are dropped
// after a second so that a change of the system's zone shows as before.
double LocalOleDate(qint64 utcMsecs) {
  constexpr qint64 kHourMs = 3600 * 1000;
  constexpr int kMixed = std::numeric_limits<int>::min();
  struct Cache {
    QHash<qint64, int> Offsets;  // hour of UTC time -> offset in seconds, or kMixed
    QDeadlineTimer Expiry;       // forever until the first use
  };
  thread_local Cache cache;
  const auto direct = [utcMsecs] {
    return OleDate(QDateTime::fromMSecsSinceEpoch(utcMsecs, Qt::UTC).toLocalTime());
  };
  if (cache.Expiry.isForever() || cache.Expiry.hasExpired() || cache.Offsets.size() > 4096) {
    cache.Offsets.clear();
    cache.Expiry.setRemainingTime(1000);
  }
  const qint64 hour = utcMsecs >= 0 ? utcMsecs / kHourMs : (utcMsecs + 1) / kHourMs - 1;
  auto found = cache.Offsets.constFind(hour);
  if (found == cache.Offsets.constEnd()) {
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(hour * kHourMs, Qt::UTC).toLocalTime();
    const QDateTime last =
        QDateTime::fromMSecsSinceEpoch(hour * kHourMs + kHourMs - 1, Qt::UTC).toLocalTime();
    const bool steady =
        first.isValid() && last.isValid() && first.offsetFromUtc() == last.offsetFromUtc();
    found = cache.Offsets.insert(hour, steady ? first.offsetFromUtc() : kMixed);
  }
  if (*found == kMixed) return direct();
  return OleDate(QDateTime::fromMSecsSinceEpoch(utcMsecs + *found * qint64(1000), Qt::UTC));
}

}  // namespace

void GetFileInfo(const QString& FileName, TFileInfo& Info,
                 const OpenCommandLookup& OpenCommandFor) {
  Info = TFileInfo{};
  const qsizetype separator = LastSeparator(FileName);
  Info.Name = FileName.mid(separator + 1);
  const qsizetype dot = Info.Name.lastIndexOf(u'.');
  if (dot >= 0) Info.Ext = Info.Name.mid(dot);
  Info.NameOnly = Info.Name.left(Info.Name.size() - Info.Ext.size());
  Info.Path = FileName.left(separator + 1);
  Info.Drive = DrivePart(FileName);
  if (OpenCommandFor && !Info.Ext.isEmpty() &&
      Info.Ext.compare(QLatin1String(".exe"), Qt::CaseInsensitive) != 0)
    Info.OpenCommand = OpenCommandFor(Info.Ext);

  if (FileName.isEmpty()) return;
  // One stat answers every question below: QFileInfo keeps what it read, times included.
  const QFileInfo entry(FileName);
  const bool dir = entry.isDir();
  if (!entry.exists()) return;
  Info.Exists = true;
  Info.Size = dir ? 0 : entry.size();
  Info.ReadOnly = !entry.permission(QFileDevice::WriteOwner);
  Info.Hidden = Info.Name.startsWith(u'.');
  Info.SysFile = !entry.isFile() && !dir;
  Info.Modified = OleDate(entry.fileTime(QFileDevice::FileModificationTime));
  Info.Accessed = OleDate(entry.fileTime(QFileDevice::FileAccessTime));
}

TFileInfo GetFileInfo(const QString& FileName, const OpenCommandLookup& OpenCommandFor) {
  TFileInfo info;
  GetFileInfo(FileName, info, OpenCommandFor);
  return info;
}

double FileTimeToDateTime(qint64 FileTime) {
  // 1601-01-01 to 1970-01-01 in milliseconds.
  constexpr qint64 kEpochDifferenceMs = 11644473600000LL;
  const qint64 msecs = FileTime / 10000 - kEpochDifferenceMs;
  return LocalOleDate(msecs);
}

void AppendFoundFile(TJobState& State, const QString& FileName) {
  AppendFoundPath(State, FileName);
  State.FoundSizes->last() = QString::number(MeasuredSize(FileName));
}

void AppendFoundPath(TJobState& State, const QString& FileName) {
  if (!State.FoundFiles) State.FoundFiles.emplace();
  if (!State.FoundSizes) State.FoundSizes.emplace();
  State.FoundFiles->append(FileName);
  State.FoundSizes->append(QString());
}

qint64 MeasuredSize(const QString& FileName) {
  // Only the size is read: the rest of a file's information (two local times, the opening
  // program) cost more than the stat itself.
  const QFileInfo entry(FileName);
  return entry.isDir() ? 0 : entry.size();
}

QString ScanningFolderText(const QString& FileName) {
  const qsizetype separator = LastSeparator(FileName);
  QString folder = FileName.left(separator + 1);
  // The root keeps its separator ("/", "C:\"); every other folder loses it.
  const bool root = folder == QLatin1String("/") ||
                    (folder.size() == 3 && folder[1] == u':' && IsSeparator(folder[2]));
  if (!root && !folder.isEmpty()) folder.chop(1);
  return QStringLiteral("Scanning folder \"") + folder + u'"';
}

}  // namespace vorlind
