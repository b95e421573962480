// The folder scanner on real temporary trees, with the event loop of the thread that owns it.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "core/sources/m_file_scan.h"
#include "core/sources/raw_name.h"
#include "core/sources/search_thread.h"

// gtest uses these overloads to print QString and QStringList values readably when an expectation
// fails.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << "[" << list.join(", ").toStdString() << "]";
}

namespace vorlind {
namespace {

// Builds files, folders and links under a temporary folder that is deleted with the Tree. Relative
// paths are joined to its root with a slash.
class Tree {
 public:
  QString Root() const { return dir.path(); }
  QString Path(const QString& relative) const { return dir.path() + u'/' + relative; }
  // Parent folders are made first, then an empty file, which is closed when QFile goes out of
  // scope.
  void File(const QString& relative) {
    QDir().mkpath(QFileInfo(Path(relative)).path());
    QFile file(Path(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  void Folder(const QString& relative) { ASSERT_TRUE(QDir().mkpath(Path(relative))); }
  void Link(const QString& relative, const QString& target) {
    ASSERT_TRUE(QFile::link(target, Path(relative)));
  }
  // For names no QString can carry: relative is raw bytes, e.g. "caf\xE9.wav".
  void RawFile(const std::string& relative) {
    // The root is encoded to bytes and the raw relative bytes are appended untouched, so names
    // that are not valid UTF-8 reach the disk as given.
    const std::filesystem::path path(QFile::encodeName(Root()).toStdString() + '/' + relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path);
    ASSERT_TRUE(file.is_open()) << relative;
  }

 private:
  QTemporaryDir dir;
};

// Collects what the handlers saw during one search.
struct Outcome {
  QStringList Found;   // every OnFileFound, in order
  QStringList Result;  // SearchResult of the last OnReady
  bool Aborted = false;
  int Ready = 0;
  // Set if any handler ran on a thread other than the one that called Scan.
  bool WrongThread = false;
  // Starts true and is ANDed in every handler, so a single call from another sender clears it.
  bool SenderIsWorker = true;
  // Starts true, so a search that never reaches OnReady fails a check for false.
  bool BusyInReady = true;
  QStringList Unreadable;        // UnreadableNames as OnReady saw it
  bool StaleUnreadable = false;  // UnreadableNames was not empty during OnFileFound
};

// Binds recording handlers, starts the search and runs an event loop until OnReady (at most a
// minute, so a lost OnReady fails the test instead of hanging it).
Outcome Scan(TmFileScan& scan) {
  Outcome out;
  QEventLoop loop;
  // Handlers must run on this thread, the one running the loop, not on the search worker.
  QThread* owner = QThread::currentThread();
  scan.OnFileFound = [&](QObject* sender, const QString& name) {
    out.Found << name;
    // The list must stay empty until the search ends. A leftover from an earlier search would set
    // this.
    out.StaleUnreadable |= !scan.UnreadableNames.isEmpty();
    out.WrongThread |= QThread::currentThread() != owner;
    out.SenderIsWorker &= qobject_cast<TSearchThread*>(sender) != nullptr;
  };
  scan.OnReady = [&](QObject* sender, bool aborted, const QStringList& result) {
    out.Result = result;
    out.Aborted = aborted;
    ++out.Ready;
    // Read inside OnReady: the component must already be idle here, which lets a handler start the
    // next search.
    out.BusyInReady = scan.Busy();
    out.Unreadable = scan.UnreadableNames;
    out.WrongThread |= QThread::currentThread() != owner;
    out.SenderIsWorker &= qobject_cast<TSearchThread*>(sender) != nullptr;
    loop.quit();
  };
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  scan.Start();
  loop.exec();
  return out;
}

// Lets late deliveries (a second OnReady that should not come) arrive.
void Drain() {
  // A fixed 200 ms wait, since the point is to see whether anything arrives at all.
  QEventLoop loop;
  QTimer::singleShot(200, &loop, &QEventLoop::quit);
  loop.exec();
}

// Used where the order of entries inside one folder is not part of the check.
QStringList Sorted(QStringList list) {
  list.sort();
  return list;
}

TEST(TmFileScan, StartsIdleWithSubDirsAndAnAboutText) {
  // A new component searches subfolders by default and is idle with no paths or patterns.
  TmFileScan scan;
  EXPECT_TRUE(scan.SubDirs);
  EXPECT_FALSE(scan.Busy());
  EXPECT_TRUE(scan.Paths.isEmpty());
  EXPECT_TRUE(scan.Filters.isEmpty());
  EXPECT_FALSE(scan.About().isEmpty());
}

TEST(TmFileScan, MatchesOfAFolderComeBeforeItsSubfolders) {
  Tree tree;
  tree.File("a.wav");
  tree.File("sub/b.wav");
  tree.File("sub/deeper/c.wav");
  tree.File("z.wav");
  tree.File("sub/not-a-match.mp3");
  TmFileScan scan;
  scan.Paths = {tree.Root()};
  scan.Filters = {"*.wav"};
  const Outcome out = Scan(scan);

  // The two root matches come first in either order, then sub/b.wav before sub/deeper/c.wav, so a
  // folder's own matches precede its subfolders'.
  ASSERT_EQ(out.Result.size(), 4);
  EXPECT_EQ(Sorted(out.Result.mid(0, 2)), QStringList({tree.Path("a.wav"), tree.Path("z.wav")}));
  EXPECT_EQ(out.Result[2], tree.Path("sub/b.wav"));
  EXPECT_EQ(out.Result[3], tree.Path("sub/deeper/c.wav"));
  // Each match also went through OnFileFound, in the same order as the final list.
  EXPECT_EQ(out.Found, out.Result);
  EXPECT_EQ(out.Ready, 1);
  EXPECT_FALSE(out.Aborted);
  EXPECT_FALSE(out.BusyInReady);
  EXPECT_FALSE(out.WrongThread);
  EXPECT_TRUE(out.SenderIsWorker);
  EXPECT_FALSE(scan.Busy());
}

TEST(TmFileScan, WalksEachPathOncePerPatternInListOrder) {
  Tree tree;
  tree.File("one/x.aac");
  tree.File("one/x.wav");
  tree.File("two/y.aac");
  tree.File("two/y.wav");
  TmFileScan scan;
  // The trailing slash on the second path must not yield a double slash in the reported names.
  scan.Paths = {tree.Path("one"), tree.Path("two") + "/"};
  scan.Filters = {"*.wav", "*.aac"};
  // Paths form the outer loop and patterns the inner one, so one/x.wav precedes one/x.aac, and
  // both precede anything in two.
  EXPECT_EQ(Scan(scan).Result, QStringList({tree.Path("one/x.wav"), tree.Path("one/x.aac"),
                                            tree.Path("two/y.wav"), tree.Path("two/y.aac")}));
}

TEST(TmFileScan, ReportsRepeatedEntriesWithoutMerging) {
  Tree tree;
  tree.File("music/song.aac");
  tree.File("music/inner/deep.aac");
  struct Case {
    const char* Name;
    QStringList Paths;
    QStringList Filters;
    QStringList Expected;
  };
  // Nothing is merged: a file reached twice, by two patterns, a repeated path or a folder nested
  // in another listed one, appears twice. "d*.AAC" also shows that matching ignores case.
  const Case cases[] = {
      {"two patterns match one file",
       {tree.Path("music/inner")},
       {"*.aac", "d*.AAC"},
       {tree.Path("music/inner/deep.aac"), tree.Path("music/inner/deep.aac")}},
      {"a path listed twice",
       {tree.Path("music/inner"), tree.Path("music/inner/")},
       {"*.aac"},
       {tree.Path("music/inner/deep.aac"), tree.Path("music/inner/deep.aac")}},
      {"a folder listed alone and below another",
       {tree.Path("music"), tree.Path("music/inner")},
       {"*.aac"},
       {tree.Path("music/song.aac"), tree.Path("music/inner/deep.aac"),
        tree.Path("music/inner/deep.aac")}},
  };
  for (const Case& c : cases) {
    TmFileScan scan;
    scan.Paths = c.Paths;
    scan.Filters = c.Filters;
    EXPECT_EQ(Scan(scan).Result, c.Expected) << c.Name;
  }
}

TEST(TmFileScan, FolderNamedLikeAMatchIsReportedAndSearched) {
  Tree tree;
  tree.File("album.wav/inner.wav");
  TmFileScan scan;
  scan.Paths = {tree.Root()};
  scan.Filters = {"*.wav"};
  // A folder whose name matches is reported itself and still entered, so album.wav precedes its
  // own content.
  EXPECT_EQ(Scan(scan).Result,
            QStringList({tree.Path("album.wav"), tree.Path("album.wav/inner.wav")}));

  scan.Filters = {"*"};
  const Outcome all = Scan(scan);
  for (const QString& name : all.Result) {
    EXPECT_FALSE(name.endsWith("/.") || name.endsWith("/..")) << name.toStdString();
  }
  // With "*" the only two entries are the folder and the file inside it. The "." and ".." entries
  // are never reported.
  EXPECT_EQ(all.Result.size(), 2);
}

TEST(TmFileScan, MatchesHiddenEntriesAndIgnoresCase) {
  Tree tree;
  tree.File(".hidden.wav");
  tree.File(".hidden-folder/inside.wav");
  tree.File("LOUD.WAV");
  tree.File("Mixed.Wav");
  tree.File("quiet.wave");
  tree.File("a1.mp3");
  tree.File("a12.mp3");
  TmFileScan scan;
  scan.Paths = {tree.Root()};
  scan.Filters = {"*.wav"};
  // Hidden files and hidden folders are searched too, and *.wav matches LOUD.WAV and Mixed.Wav but
  // not quiet.wave.
  EXPECT_EQ(Sorted(Scan(scan).Result),
            Sorted({tree.Path(".hidden.wav"), tree.Path(".hidden-folder/inside.wav"),
                    tree.Path("LOUD.WAV"), tree.Path("Mixed.Wav")}));

  scan.Filters = {"A?.MP3"};
  // ? stands for exactly one character, so a12.mp3 is left out.
  EXPECT_EQ(Scan(scan).Result, QStringList({tree.Path("a1.mp3")}));
  scan.Filters = {"*.*"};
  // *.* matches every name with a dot: the seven files plus the folder .hidden-folder make eight.
  EXPECT_EQ(Scan(scan).Result.size(), 8);
}

TEST(TmFileScan, SubDirsOffSearchesOnlyTheListedFolders) {
  Tree tree;
  tree.File("top.ogg");
  tree.File("sub/below.ogg");
  TmFileScan scan;
  scan.Paths = {tree.Root()};
  scan.Filters = {"*.ogg"};
  scan.SubDirs = false;
  EXPECT_EQ(Scan(scan).Result, QStringList({tree.Path("top.ogg")}));
}

TEST(TmFileScan, NothingToSearchStillEndsWithOnReady) {
  Tree tree;
  tree.File("a.wav");
  struct Case {
    const char* Name;
    QStringList Paths;
    QStringList Filters;
  };
  // Every degenerate input, a missing folder and an empty pattern included, must still end in
  // exactly one OnReady that is not aborted.
  const Case cases[] = {
      {"no paths", {}, {"*.wav"}},
      {"no patterns", {tree.Root()}, {}},
      {"an empty path item", {""}, {"*.wav"}},
      {"a missing folder", {tree.Path("missing")}, {"*.wav"}},
      {"an empty pattern", {tree.Root()}, {""}},
  };
  for (const Case& c : cases) {
    TmFileScan scan;
    scan.Paths = c.Paths;
    scan.Filters = c.Filters;
    const Outcome out = Scan(scan);
    EXPECT_EQ(out.Ready, 1) << c.Name;
    EXPECT_TRUE(out.Result.isEmpty()) << c.Name;
    EXPECT_TRUE(out.Found.isEmpty()) << c.Name;
    EXPECT_FALSE(out.Aborted) << c.Name;
  }
}

TEST(TmFileScan, FollowsLinksButNotIntoALoop) {
  Tree tree;
  tree.File("music/sub/x.wav");
  // Both links lead back into the walked tree. The walk must still end, and x.wav must be reported
  // once, not again under back-up or self.
  tree.Link("music/sub/back-up", tree.Path("music"));   // a loop
  tree.Link("music/sub/self", tree.Path("music/sub"));  // a loop onto itself
  tree.File("elsewhere/y.wav");
  tree.Link("music/away", tree.Path("elsewhere"));  // an ordinary folder link
  TmFileScan scan;
  scan.Paths = {tree.Path("music")};
  scan.Filters = {"*.wav"};
  const Outcome out = Scan(scan);
  EXPECT_EQ(out.Ready, 1);
  // The ordinary link is followed, and its file is reported under the link's path, music/away, not
  // under elsewhere.
  EXPECT_EQ(Sorted(out.Result),
            Sorted({tree.Path("music/sub/x.wav"), tree.Path("music/away/y.wav")}));
}

TEST(EscapedName, ShowsWellFormedUtf8AsTextAndEveryOtherByteInHex) {
  struct Case {
    std::string Raw;
    const char16_t* Shown;
  };
  // Well-formed UTF-8 shows as text. Every byte of an ill-formed sequence shows as a backslash, x
  // and two hex digits; that covers overlong forms, surrogates and values past the Unicode range.
  const Case cases[] = {
      {"plain.wav", u"plain.wav"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5.wav", u"café € 🎵.wav"},
      {"\xEF\xBF\xBD.wav", u"\uFFFD.wav"},             // a real U+FFFD is a valid name
      {"\xEF\xBB\xBFmark", u"\uFEFFmark"},             // a leading byte order mark is kept
      {"/music/caf\xE9.wav", u"/music/caf\\xE9.wav"},  // Latin-1
      {"\xFF\xFE", u"\\xFF\\xFE"},
      {"\x80x", u"\\x80x"},           // a stray continuation byte
      {"\xE9t\xC3", u"\\xE9t\\xC3"},  // broken and truncated sequences
      {"a\xE2\x82", u"a\\xE2\\x82"},
      {"\xC0\xAF", u"\\xC0\\xAF"},                    // overlong "/"
      {"\xE0\x80\xAF", u"\\xE0\\x80\\xAF"},           // overlong "/"
      {"\xED\xA0\x80", u"\\xED\\xA0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", u"\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const Case& c : cases) {
    const QString shown = QStringView(c.Shown).toString();
    EXPECT_EQ(EscapedName(c.Raw), shown) << shown.toStdString();
    // Validity is read off the expected text: any escape in it marks the name as not UTF-8.
    const bool valid = !shown.contains(QLatin1String("\\x"));
    EXPECT_EQ(IsValidUtf8(c.Raw), valid) << shown.toStdString();
    if (valid) {
      // DecodedName is checked only for valid names. For the others only the escaped form is
      // fixed.
      EXPECT_EQ(DecodedName(c.Raw), shown);
    }
    // Valid means exactly: the name survives a round trip through a Qt path.
    const QByteArray path = "/" + QByteArray::fromStdString(c.Raw);
    EXPECT_EQ(QFile::encodeName(QFile::decodeName(path)) == path, valid) << shown.toStdString();
  }
}

TEST(TmFileScan, NamesThatAreNotUtf8AreListedAsUnreadableNotFound) {
  Tree tree;
  tree.File("a.wav");
  tree.File("sub/b.wav");
  tree.RawFile("caf\xC3\xA9.wav");       // valid UTF-8, not ASCII
  tree.RawFile("\xEF\xBF\xBD.wav");      // a real U+FFFD
  tree.RawFile("\xEF\xBB\xBFmark.wav");  // QString::fromUtf8 would drop the mark
  tree.RawFile("caf\xE9.wav");
  tree.RawFile("caf\xE9.txt");
  // This folder's name is not UTF-8, so inner.wav below it is never found. Only the folder itself
  // is listed as unreadable.
  tree.RawFile("d\xE9mo/inner.wav");
  const QStringList wavs = {tree.Path("a.wav"), tree.Path(QStringLiteral("café.wav")),
                            tree.Path(QStringLiteral("\uFFFD.wav")),
                            tree.Path(QStringLiteral("\uFEFFmark.wav")), tree.Path("sub/b.wav")};
  struct Case {
    QStringList Filters;
    bool SubDirs;
    QStringList Found;
    QStringList Unreadable;
  };
  // One component for all cases: each search starts with an empty list.
  const Case cases[] = {
      {{"*.wav"}, true, wavs, {tree.Path("caf\\xE9.wav"), tree.Path("d\\xE9mo")}},
      {{"*.WAV", "caf*"},
       true,
       wavs + QStringList{tree.Path(QStringLiteral("café.wav"))},
       {tree.Path("caf\\xE9.wav"), tree.Path("caf\\xE9.txt"), tree.Path("d\\xE9mo")}},
      {{"*.txt"}, false, {}, {tree.Path("caf\\xE9.txt")}},
      {{"d*"}, false, {}, {tree.Path("d\\xE9mo")}},
  };
  // In the second case café.wav is found twice, once per pattern, while caf\xE9.wav is listed once
  // although it matches both. An unreadable folder is listed when it would be entered (first case)
  // or when it matches (fourth case). With SubDirs off, only matching names are listed.
  TmFileScan scan;
  scan.Paths = {tree.Root()};
  for (const Case& c : cases) {
    const QString name = c.Filters.join(' ');
    scan.Filters = c.Filters;
    scan.SubDirs = c.SubDirs;
    const Outcome out = Scan(scan);
    EXPECT_EQ(Sorted(out.Result), Sorted(c.Found)) << name.toStdString();
    EXPECT_EQ(out.Found, out.Result) << name.toStdString();
    // Each reported name must exist on disk, which fails if decoding changed it, as a dropped byte
    // order mark would.
    for (const QString& found : out.Result) {
      EXPECT_TRUE(QFileInfo::exists(found)) << found.toStdString();
    }
    EXPECT_EQ(Sorted(out.Unreadable), Sorted(c.Unreadable)) << name.toStdString();
    // UnreadableNames still holds the last search's list after OnReady has returned.
    EXPECT_EQ(scan.UnreadableNames, out.Unreadable) << name.toStdString();
    EXPECT_FALSE(out.StaleUnreadable) << name.toStdString();
  }
}

TEST(TmFileScan, StartWhileBusyIsIgnored) {
  Tree tree;
  for (int i = 0; i < 50; ++i) tree.File(QStringLiteral("f%1.aac").arg(i));
  TmFileScan scan;
  scan.Paths = {tree.Root()};
  scan.Filters = {"*.aac"};
  int ready = 0;
  QStringList result;
  QEventLoop loop;
  scan.OnReady = [&](QObject*, bool, const QStringList& r) {
    ++ready;
    result = r;
    loop.quit();
  };
  scan.Start();
  // Busy is true as soon as Start returns, before the worker has reported anything.
  EXPECT_TRUE(scan.Busy());
  scan.Filters = {"*"};
  scan.Start();  // ignored: the search runs on with its own copies
  scan.Start();
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  Drain();
  // After the drain there is still only one OnReady: the later Start calls neither restarted nor
  // queued a search.
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(result.size(), 50);
  EXPECT_FALSE(scan.Busy());
}

TEST(TmFileScan, StartFromWithinOnReadyRunsANewSearch) {
  Tree tree;
  tree.File("a.wav");
  tree.File("b.aac");
  TmFileScan scan;
  scan.Paths = {tree.Root()};
  scan.Filters = {"*.wav"};
  QList<QStringList> results;
  QEventLoop loop;
  scan.OnReady = [&](QObject*, bool, const QStringList& r) {
    results << r;
    // Start inside OnReady must begin a fresh search at once, with the new pattern. The second
    // OnReady ends the loop.
    if (results.size() == 1) {
      scan.Filters = {"*.aac"};
      scan.Start();
      EXPECT_TRUE(scan.Busy());
    } else {
      loop.quit();
    }
  };
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  scan.Start();
  loop.exec();
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(results[0], QStringList({tree.Path("a.wav")}));
  EXPECT_EQ(results[1], QStringList({tree.Path("b.aac")}));
}

TEST(TmFileScan, LongWorkInsideOnReadyKeepsTheEventLoopServed) {
  Tree tree;
  tree.File("a.wav");
  TmFileScan scan;
  scan.Paths = {tree.Root()};
  scan.Filters = {"*.wav"};
  bool timerFired = false;
  bool done = false;
  QEventLoop loop;
  // Like a conversion: the batch runs inside OnReady and processes events between blocks.
  scan.OnReady = [&](QObject*, bool, const QStringList&) {
    // This zero timer fires only if the nested loop below gets events delivered, so OnReady must
    // be called where the thread's event processing is not held up.
    QTimer::singleShot(0, [&] { timerFired = true; });
    QEventLoop inner;
    QTimer::singleShot(100, &inner, &QEventLoop::quit);
    inner.exec();
    done = true;
    loop.quit();
  };
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  scan.Start();
  loop.exec();
  EXPECT_TRUE(done);
  EXPECT_TRUE(timerFired);
}

TEST(TmFileScan, FailingFoundFileHandlerEndsTheSearchWithAbortedReady) {
  Tree tree;
  for (int i = 0; i < 20; ++i) tree.File(QStringLiteral("f%1.wav").arg(i));
  TmFileScan scan;
  scan.Paths = {tree.Root()};
  scan.Filters = {"*.wav"};
  int calls = 0;
  int ready = 0;
  bool aborted = false;
  QStringList result;
  QEventLoop loop;
  scan.OnFileFound = [&](QObject*, const QString&) {
    // The third found file throws out of the handler, and the search must turn that into one
    // aborted OnReady.
    if (++calls == 3) throw std::runtime_error("disk gone");
  };
  scan.OnReady = [&](QObject*, bool a, const QStringList& r) {
    ++ready;
    aborted = a;
    result = r;
    loop.quit();
  };
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  scan.Start();
  loop.exec();
  Drain();
  EXPECT_EQ(ready, 1);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(calls, 3);
  // The result holds the three names reported so far, the one whose handler threw included.
  EXPECT_EQ(result.size(), 3);
  EXPECT_FALSE(scan.Busy());

  // The component is usable again.
  scan.OnFileFound = nullptr;
  // A fresh search with no OnFileFound handler finds all 20 files, so the failure left no state
  // behind.
  const Outcome again = Scan(scan);
  EXPECT_FALSE(again.Aborted);
  EXPECT_EQ(again.Result.size(), 20);
}

TEST(TmFileScan, DestroyedWhileSearchingNeitherHangsNorReports) {
  Tree tree;
  for (int i = 0; i < 200; ++i)
    tree.File(QStringLiteral("d%1/f.wav").arg(i % 20) + QString::number(i));
  int ready = 0;
  int found = 0;
  auto scan = std::make_unique<TmFileScan>();
  scan->Paths = {tree.Root()};
  scan->Filters = {"*"};
  scan->OnFileFound = [&](QObject*, const QString&) { ++found; };
  scan->OnReady = [&](QObject*, bool, const QStringList&) { ++ready; };
  scan->Start();
  // The component is destroyed while the search may still run. This must return, and no handler
  // may be called afterwards.
  scan.reset();
  Drain();
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(found, 0);
}

}  // namespace
}  // namespace vorlind
