#include "core/sources/search_thread.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMetaObject>
#include <QMutexLocker>
#include <QtDebug>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "core/sources/raw_name.h"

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

// How far the walk may run ahead of the handler, how long the owning thread waits for the
// next match before it returns to its event loop, and how long it serves matches at most.
constexpr qsizetype kAhead = 256;
constexpr qint64 kWaitUs = 200;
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
  QList<QString> patterns;
  for (const QString& filter : Filters_) patterns.append(NormalizedPattern(filter));
  for (const QString& path : Paths_) {
    if (Aborted_ || patterns.isEmpty()) break;
    if (path.isEmpty()) continue;
    const QString folder = path.endsWith(u'/') ? path : path + u'/';
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) continue;  // missing: contributes nothing
    // One walk serves every pattern; the matches still go out pattern by pattern, each in the
    // order the walk met them, as if the tree had been walked once per pattern.
    QList<QStringList> matches(patterns.size());
    SearchFolder(folder, canonical, patterns, matches);
    for (const QStringList& ofPattern : matches) {
      for (const QString& match : ofPattern) {
        if (Aborted_) break;
        if (OnFileFound_) {
          Deliver(match);
        } else {
          CurrentFile_ = match;
          SearchResult_.append(match);
        }
      }
    }
  }
  Deliver(QString(), true);
}

void TSearchThread::SearchFolder(const QString& folder, const QString& canonicalFolder,
                                 const QList<QString>& patterns, QList<QStringList>& matches) {
  // A folder already on the way down is reached again only through a link loop.
  if (Descent_.contains(canonicalFolder)) return;
  Descent_.append(canonicalFolder);

  struct Entry {
    QString Name;
    bool Dir;
    bool Link;
  };
  // One listing serves both the matches and the descent. It reads the raw name bytes, because a
  // name that is not UTF-8 would come out of Qt decoded with replacement characters, and that
  // path no longer names the entry.
  namespace fs = std::filesystem;
  QList<Entry> entries;
  std::error_code error;
  fs::directory_iterator it(fs::path(QFile::encodeName(folder).toStdString()), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string raw = it->path().filename().native();
    std::error_code typeError;  // an entry whose type cannot be read is taken as a plain file
    const bool dir = SubDirs_ && it->is_directory(typeError);
    if (IsValidUtf8(raw)) {
      entries.append({DecodedName(raw), dir, it->is_symlink(typeError)});
      continue;
    }
    // List what the search would have reported or walked, each entry once.
    const QString lossy = DecodedName(raw);
    bool listed = dir;
    for (qsizetype i = 0; !listed && i < patterns.size(); ++i)
      listed = WildcardMatch(lossy, patterns[i]);
    if (listed) Unreadable_.append(folder + EscapedName(raw));
  }

  for (const Entry& entry : entries) {
    for (qsizetype i = 0; i < patterns.size(); ++i) {
      if (WildcardMatch(entry.Name, patterns[i])) matches[i].append(folder + entry.Name);
    }
  }

  if (SubDirs_) {
    for (const Entry& entry : entries) {
      if (Aborted_) break;
      if (!entry.Dir) continue;
      const QString sub = folder + entry.Name + u'/';
      const QString canonical =
          entry.Link ? QFileInfo(sub).canonicalFilePath() : Child(canonicalFolder, entry.Name);
      if (!canonical.isEmpty()) SearchFolder(sub, canonical, patterns, matches);
    }
  }
  Descent_.removeLast();
}

void TSearchThread::Deliver(const QString& file, bool ready) {
  QMutexLocker lock(&Mutex_);
  // Stay at most kAhead matches ahead of the handler; the end waits for every match before it.
  while (!Aborted_ && !ready && Queue_.size() >= kAhead) {
    WorkerWaiting_ = true;
    Room_.wait(&Mutex_);
    WorkerWaiting_ = false;
  }
  if (Aborted_ && !ready) return;
  Queue_.append({file, ready});
  if (!Serving_) {
    Serving_ = true;
    QMetaObject::invokeMethod(
        this, [this] { Serve(); }, Qt::QueuedConnection);
  } else if (ServerWaiting_) {
    Wake_.wakeOne();
  }
  if (!ready) return;
  while (!ReadyDone_) {
    WorkerWaiting_ = true;
    Room_.wait(&Mutex_);
    WorkerWaiting_ = false;
  }
}

void TSearchThread::Serve() {
  // A handler that runs a nested event loop may meet a posted Serve: the outer one goes on.
  if (InServe_) return;
  InServe_ = true;
  QElapsedTimer serving;
  serving.start();
  QMutexLocker lock(&Mutex_);
  for (;;) {
    if (!Queue_.isEmpty()) {
      // Take what has queued up at once: one lock and at most one wake-up per batch.
      QList<Item> batch;
      batch.swap(Queue_);
      if (WorkerWaiting_) Room_.wakeAll();
      lock.unlock();
      bool ready = false;
      for (const Item& item : std::as_const(batch)) {
        ready = item.Ready;
        if (!Scanner_) continue;
        InHandOff_ = true;
        if (item.Ready) {
          DoReady();
        } else if (!Aborted_) {
          CurrentFile_ = item.File;
          SearchResult_.append(item.File);
          DoFileFound();
        }
        InHandOff_ = false;
      }
      lock.relock();
      if (ready) {
        ReadyDone_ = true;
        Room_.wakeAll();
        Serving_ = false;
        break;
      }
      if (serving.nsecsElapsed() < kServeNs) continue;
      // Let the event loop paint and deliver input; come back through it.
      QMetaObject::invokeMethod(
          this, [this] { Serve(); }, Qt::QueuedConnection);
      break;
    }
    // The worker is usually close behind: wait a moment for it before going back to the loop.
    ServerWaiting_ = true;
    Wake_.wait(&Mutex_, QDeadlineTimer(std::chrono::microseconds(kWaitUs)));
    ServerWaiting_ = false;
    if (!Queue_.isEmpty()) continue;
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
  Scanner_->UnreadableNames = Unreadable_;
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
  QMutexLocker lock(&Mutex_);
  Scanner_ = nullptr;
  Aborted_ = true;
  Room_.wakeAll();
}

}  // namespace vorlind
