/*
 * Walks each given folder tree once and matches every entry's case-folded name against all the
 * folded patterns. Matches of the first pattern go to OnMatch as the listing meets them. Matches
 * of later patterns are held per pattern in later_ and handed out after the whole tree, pattern by
 * pattern, which gives the order of one walk per pattern. A stack of canonical paths on the way
 * down keeps link loops from being walked again. Names that are not valid UTF-8 are never passed
 * to OnMatch; those that are folders to descend into or that match a pattern are collected as
 * escaped paths for Run to return.
 */
#include "core/sources/folder_walk.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/sources/raw_name.h"

namespace vorlind {
namespace {

QString NormalizedPattern(const QString& filter) {
  // "*.*" becomes "*" so that it also matches names without a dot; every other pattern is folded
  // once here, to compare with names Folded gives.
  return filter == QLatin1String("*.*") ? QStringLiteral("*") : filter.toCaseFolded();
}

// Each character folded as the patterns are: a name is folded once, not once per pattern.
QString Folded(const QString& name) {
  QString folded = name;
  for (QChar& c : folded) c = c.toCaseFolded();
  return folded;
}

// name as Folded gives it.
bool WildcardMatch(QStringView name, QStringView foldedPattern) {
  // Greedy matching with backtracking: starP is the last '*' seen and starN where its run of name
  // began; on a mismatch the star swallows one more character and matching resumes just after it.
  // E.g. "a*c" on "abc": '*' first covers nothing, 'c' fails on 'b', the star takes 'b', then 'c'
  // matches and p reaches the end.
  qsizetype n = 0;
  qsizetype p = 0;
  qsizetype starP = -1;
  qsizetype starN = 0;
  while (n < name.size()) {
    if (p < foldedPattern.size() && foldedPattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < foldedPattern.size() &&
               (foldedPattern[p] == u'?' || foldedPattern[p] == name[n])) {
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
  // Trailing stars match the empty rest of the name; any other leftover pattern fails.
  return p == foldedPattern.size();
}

QString Child(const QString& canonicalFolder, const QString& name) {
  // Avoids a doubled slash when the canonical folder is the root "/".
  return canonicalFolder.endsWith(u'/') ? canonicalFolder + name : canonicalFolder + u'/' + name;
}

class Walker {
 public:
  Walker(const TFolderWalk& walk, const QList<QString>& patterns)
      : walk_(walk), patterns_(patterns), later_(patterns.size()) {}

  bool Stopped() const { return walk_.Stopped && walk_.Stopped(); }

  void Tree(const QString& path) {
    // The trailing slash lets every match path be built by plain concatenation.
    const QString folder = path.endsWith(u'/') ? path : path + u'/';
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) return;  // missing: contributes nothing
    Folder(folder, canonical);
    // After the tree, the held matches go out in pattern order; each list is cleared so the next
    // path starts empty.
    for (QStringList& ofPattern : later_) {
      for (const QString& match : ofPattern) {
        if (Stopped()) return;
        walk_.OnMatch(match);
      }
      ofPattern.clear();
    }
  }

  QStringList Unreadable;

 private:
  void Folder(const QString& folder, const QString& canonicalFolder) {
    // A folder already on the way down is reached again only through a link loop.
    if (descent_.contains(canonicalFolder)) return;
    descent_.append(canonicalFolder);

    struct Entry {
      QString Name;
      bool Dir;
      bool Link;
    };
    // One listing serves the matches and the descent. It reads the raw name bytes: a name that
    // is not UTF-8 would come out decoded with replacement characters, naming nothing.
    namespace fs = std::filesystem;
    QList<Entry> entries;
    std::error_code error;
    // A listing error ends the loop quietly; the entries read so far are still matched and
    // descended.
    fs::directory_iterator it(fs::path(QFile::encodeName(folder).toStdString()), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      const std::string& full = it->path().native();
      const std::string raw = full.substr(full.rfind('/') + 1);
      std::error_code typeError;  // an entry whose type cannot be read is taken as a file
      // An entry counts as a folder only when subfolders are walked, so it is neither descended
      // nor reported as unreadable otherwise.
      const bool dir = walk_.SubDirs && it->is_directory(typeError);
      if (IsValidUtf8(raw)) {
        entries.append({DecodedName(raw), dir, it->is_symlink(typeError)});
        continue;
      }
      // A non-UTF-8 name is matched in its lossy decoded form only to decide whether to report it.
      const QString lossy = Folded(DecodedName(raw));
      bool listed = dir;
      for (qsizetype i = 0; !listed && i < patterns_.size(); ++i)
        listed = WildcardMatch(lossy, patterns_[i]);
      if (listed) Unreadable.append(folder + EscapedName(raw));
    }

    for (const Entry& entry : entries) {
      const QString folded = Folded(entry.Name);
      for (qsizetype i = 0; i < patterns_.size(); ++i) {
        if (!WildcardMatch(folded, patterns_[i])) continue;
        if (i == 0) {
          if (Stopped()) return;
          walk_.OnMatch(folder + entry.Name);
        } else {
          later_[i].append(folder + entry.Name);
        }
      }
    }

    if (walk_.SubDirs) {
      for (const Entry& entry : entries) {
        if (Stopped()) break;
        if (!entry.Dir) continue;
        const QString sub = folder + entry.Name + u'/';
        // A link's target must be resolved; a plain subfolder's canonical path follows from its
        // parent's without a lookup.
        const QString canonical =
            entry.Link ? QFileInfo(sub).canonicalFilePath() : Child(canonicalFolder, entry.Name);
        if (!canonical.isEmpty()) Folder(sub, canonical);
      }
    }
    // Popping keeps only the current chain, so a folder reached by two routes that are not a loop
    // is walked each time.
    descent_.removeLast();
  }

  const TFolderWalk& walk_;
  const QList<QString>& patterns_;
  QList<QStringList> later_;
  QStringList descent_;
};

}  // namespace

QStringList TFolderWalk::Run() {
  QList<QString> patterns;
  for (const QString& filter : Filters) patterns.append(NormalizedPattern(filter));
  Walker walker(*this, patterns);
  // No patterns or no OnMatch gives nothing, not even unreadable names.
  if (patterns.isEmpty() || !OnMatch) return {};
  for (const QString& path : Paths) {
    if (walker.Stopped()) break;
    if (!path.isEmpty()) walker.Tree(path);
  }
  return walker.Unreadable;
}

}  // namespace vorlind
