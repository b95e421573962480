#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/files/safe_names.h"
#include "core/ports.h"

namespace vorlind {

// What a copy reports while it works. Called on the copying thread (the main thread in both
// front ends), between two chunks of at most Copier::kChunkSize bytes.
class CopyProgress {
 public:
  virtual ~CopyProgress() = default;
  // A file starts: its source path, its position among the files and how many there are.
  virtual void FileStarted(const QString& source, int index, int count) = 0;
  // Bytes copied so far over all files, and the total of all sources found at the start.
  virtual void BytesCopied(qint64 done, qint64 total) = 0;
  // Asked after every chunk; true stops the copy, leaving no partial file behind.
  virtual bool CancelRequested() = 0;
};

struct CopyFailure {
  QString Source;
  QString Reason;  // for the user, e.g. "The file no longer exists."
  bool operator==(const CopyFailure&) const = default;
};

struct CopyResult {
  QStringList Copied;           // final paths of the copies made, in order
  QList<CopyFailure> Failures;  // every source that could not be copied, with the reason
  bool Cancelled = false;       // the files after the cancelled one were not tried
  qint64 CopiedBytes = 0;       // the size of the copies made
  QStringList Sources = {};     // the source of each copy, same positions as Copied
  QList<qint64> Sizes = {};     // the size of each copy, same positions as Copied
};

// Copies files into a folder as the desktop's shell copy does: the folder is created when
// missing, each copy is written to a file without a name (or, where the file system has none,
// a hidden temporary name) in the folder and named only when complete, keeps the source's
// modification time and permissions, and never replaces anything nor writes through a link: a name
// taken (by a file, a folder or a link, even a dangling one) becomes "name - Copy.ext", then "name
// - Copy (2).ext", and so on. Failures carry the system's reason (e.g. "No space left on device").
// Empty entries of the list are skipped; a list without a path does nothing at all.
class Copier {
 public:
  static constexpr qint64 kChunkSize = 1024 * 1024;

  // system puts each finished copy in place.
  explicit Copier(SystemActions& system, CopyProgress* progress = nullptr);

  CopyResult Copy(const QStringList& files, const QString& destination);

  // Player-safe names even where the destination's file system takes any (they are used anyway
  // where it refuses some).
  void SetSafeNames(bool safe) { safeNames_ = safe; }

  // What Copy would do, without writing anything: the names each copy would get (under rules)
  // and the bytes, with the sources that are missing or no files as failures.
  static CopyResult Plan(const QStringList& files, const QString& destination,
                         const TNameRules& rules);

  // The n-th name tried for fileName: n 0 is the name itself, 1 "name - Copy.ext",
  // n >= 2 "name - Copy (n).ext". A leading dot belongs to the name, not the extension.
  static QString CollisionName(const QString& fileName, int n);

 private:
  SystemActions& system_;
  CopyProgress* progress_;
  bool safeNames_ = false;
};

}  // namespace vorlind
