#include "core/sources/search_thread.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QList>
#include <QMetaObject>
#include <QMutexLocker>
#include <QtDebug>
#include <utility>

namespace vorlind {
namespace {

// Windows matching of a directory search, without its 8.3 quirks: "*" any run, "?" any one
// character, everything else literally and without regard to case. "*.*" means every name.
QString NormalizedPattern(const QString& filter) {
  return filter == QLatin1String("*.*") ? QStringLiteral("*") : filter.toCaseFolded();
}

bool WildcardMatch(QStringView name, QStringView foldedPattern) {
  qsizetype n = 0;
  qsizetype p = 0;
  qsizetype starP = -1;
  qsizetype starN = 0;
  while (n < name.size()) {
    if (p < foldedPattern.size() && foldedPattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < foldedPattern.size() &&
               (foldedPattern[p] == u'?' || foldedPattern[p] == name[n].toCaseFolded())) {
      ++p;
      ++n;
    } else if (starP >= 0) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < foldedPattern.size() && foldedPattern[p] == u'*') ++p;
  return p == foldedPattern.size();
}

// How long either side waits actively for the other before sleeping, and how long the owning
// thread serves matches before it returns to its event loop.
constexpr qint64 kSpinNs = 50'000;
constexpr qint64 kServeNs = 10'000'000;

QString Child(const QString& canonicalFolder, const QString& name) {
  return canonicalFolder.endsWith(u'/') ? canonicalFolder + name : canonicalFolder + u'/' + name;
}

}  // namespace

TSearchThread::TSearchThread(TmFileScan* scanner, bool subDirs, const QStringList& filters,
                             const QStringList& paths, TOnFileFoundEvent onFileFound,
                             TOnReadyEvent onReady)
    : Scanner_(scanner),
      SubDirs_(subDirs),
      Filters_(filters),
      Paths_(paths),
      OnFileFound_(std::move(onFileFound)),
      OnReady_(std::move(onReady)) {}

void TSearchThread::run() {
  for (const QString& path : Paths_) {
    for (const QString& filter : Filters_) {
      if (Aborted_) break;
      if (path.isEmpty()) continue;
      const QString folder = path.endsWith(u'/') ? path : path + u'/';
      const QString canonical = QFileInfo(folder).canonicalFilePath();
      if (canonical.isEmpty()) continue;  // missing: contributes nothing
      SearchFolder(folder, canonical, NormalizedPattern(filter));
    }
  }
  HandOff([this] { DoReady(); });
}

void TSearchThread::SearchFolder(const QString& folder, const QString& canonicalFolder,
                                 const QString& pattern) {
  // A folder already on the way down is reached again only through a link loop.
  if (Descent_.contains(canonicalFolder)) return;
  Descent_.append(canonicalFolder);

  struct Entry {
    QString Name;
    bool Dir;
    bool Link;
  };
  // One listing serves both the matches and the descent.
  QList<Entry> entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    const bool link = info.isSymLink();
    entries.append({info.fileName(), SubDirs_ && info.isDir(), link});
  }

  for (const Entry& entry : entries) {
    if (Aborted_) break;
    if (!WildcardMatch(entry.Name, pattern)) continue;
    CurrentFile_ = folder + entry.Name;
    SearchResult_.append(CurrentFile_);
    if (OnFileFound_) HandOff([this] { DoFileFound(); });
  }

  if (SubDirs_) {
    for (const Entry& entry : entries) {
      if (Aborted_) break;
      if (!entry.Dir) continue;
      const QString sub = folder + entry.Name + u'/';
      const QString canonical =
          entry.Link ? QFileInfo(sub).canonicalFilePath() : Child(canonicalFolder, entry.Name);
      if (!canonical.isEmpty()) SearchFolder(sub, canonical, pattern);
    }
  }
  Descent_.removeLast();
}

void TSearchThread::HandOff(const std::function<void()>& request) {
  Request_ = &request;
  Slot_.store(kRequested, std::memory_order_release);
  {
    QMutexLocker lock(&Mutex_);
    if (Serving_) {
      Wake_.wakeAll();
    } else {
      Serving_ = true;
      QMetaObject::invokeMethod(
          this, [this] { Serve(); }, Qt::QueuedConnection);
    }
  }
  // A match's handler is short: wait for it actively first, then asleep.
  QElapsedTimer spin;
  spin.start();
  while (Slot_.load(std::memory_order_acquire) != kDone && spin.nsecsElapsed() < kSpinNs)
    QThread::yieldCurrentThread();
  if (Slot_.load(std::memory_order_acquire) != kDone) {
    QMutexLocker lock(&Mutex_);
    while (Slot_.load(std::memory_order_acquire) != kDone) Wake_.wait(&Mutex_);
  }
  Slot_.store(kIdle, std::memory_order_relaxed);
}

void TSearchThread::Serve() {
  // A handler that runs a nested event loop may meet a posted Serve: the outer one goes on.
  if (InServe_) return;
  InServe_ = true;
  QElapsedTimer serving;
  serving.start();
  for (;;) {
    if (Slot_.load(std::memory_order_acquire) == kRequested) {
      if (Scanner_) {
        InHandOff_ = true;
        (*Request_)();
        InHandOff_ = false;
      }
      QMutexLocker lock(&Mutex_);
      Slot_.store(kDone, std::memory_order_release);
      Wake_.wakeAll();
      if (serving.nsecsElapsed() < kServeNs) continue;
      // Let the event loop paint and deliver input; come back through it.
      QMetaObject::invokeMethod(
          this, [this] { Serve(); }, Qt::QueuedConnection);
      break;
    }
    QElapsedTimer spin;
    spin.start();
    while (Slot_.load(std::memory_order_acquire) != kRequested && spin.nsecsElapsed() < kSpinNs)
      QThread::yieldCurrentThread();
    if (Slot_.load(std::memory_order_acquire) == kRequested) continue;
    QMutexLocker lock(&Mutex_);
    if (Slot_.load(std::memory_order_acquire) == kRequested) continue;
    Serving_ = false;
    break;
  }
  InServe_ = false;
}

void TSearchThread::DoFileFound() {
  try {
    OnFileFound_(this, CurrentFile_);
  } catch (...) {
    // Nothing may cross back into the worker: end the search and still report its end.
    Aborted_ = true;
  }
}

void TSearchThread::DoReady() {
  Scanner_->IsBusy = false;
  if (!OnReady_) return;
  try {
    OnReady_(this, Aborted_, SearchResult_);
  } catch (...) {
    // An exception must not unwind through the event loop that ran this hand-off.
    qWarning("TmFileScan: the OnReady handler failed");
  }
}

void TSearchThread::Detach() {
  Scanner_ = nullptr;
  Aborted_ = true;
}

}  // namespace vorlind
