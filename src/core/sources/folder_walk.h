#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace vorlind {

// Walks folders for files matching wildcard patterns ("*" any run, "?" any one character,
// case-insensitive; "*.*" every name), reading each tree once. Matches come out in the order
// of one walk per pattern: under each path, every match of the first pattern, then of the
// second, and so on. The first pattern's matches come out as the walk meets them; the others
// wait for the end of their tree. Nothing is merged: a file matching two patterns, a path given
// twice, yield repeated entries. Link loops are walked once. Any thread.
struct TFolderWalk {
  QStringList Paths;
  QStringList Filters;
  bool SubDirs = true;
  std::function<void(const QString& file)> OnMatch;
  // Asked between entries; true ends the walk.
  std::function<bool()> Stopped;

  // Walks; returns the entries whose names are not UTF-8 (no QString names them): matching files
  // and folders that would have been walked, as full paths with the raw bytes escaped.
  QStringList Run();
};

}  // namespace vorlind
