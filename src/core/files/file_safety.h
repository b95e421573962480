#pragma once

#include <QFileDevice>
#include <QString>

#include "core/ports.h"

namespace vorlind {

// File-system steps that never lose a user's file: names are tested as directory entries (a
// dangling link takes a name too), files are compared by identity, not by path text, and
// outputs are put in place by one rename that never follows a link.

// Something is at path: a file, a folder, or a link, even one that leads nowhere.
bool NameTaken(const QString& path);

// A regular file, following links (a link to a file counts; a FIFO, device, socket or folder
// does not). Only looks: never opens path.
bool IsRegularFile(const QString& path);

// The same file: the same device and inode, whatever the paths say (hard links, bind mounts,
// case-insensitive file systems). False when either is missing.
bool SameFile(const QString& a, const QString& b);

// The nearest existing path at or above path (taken from the current folder when relative),
// cleaned; empty when nothing up to the root exists. A destination that does not exist yet is
// created below it.
QString NearestExistingPath(const QString& path);

// Why nothing can be written in folder (or, when it does not exist yet, in its nearest existing
// parent), in the system's words; empty when a file can be created there. Tries for real: a
// hidden file is created and removed at once.
QString WriteProblem(const QString& folder);

// Why a write or flush of device failed. Qt reports a short write, or a flush that wrote part of
// its buffer, as "Unknown error"; the errno left by the failing call (error) names the cause
// (a full disk, a size limit).
QString WriteFailure(const QFileDevice& device, int error);

struct RenameResult {
  enum class Status { Done, NameTaken, Failed };
  Status State = Status::Done;
  QString Reason;  // the system's words when Failed
  bool Ok() const { return State == Status::Done; }
};

// Renames from to to in one step. Without replace, a taken name (a dangling link included) is
// never replaced: the result says NameTaken. With replace, whatever entry is at to (a file or a
// link, never what a link points to) is replaced. Never copies. system does the step that
// refuses a taken name.
RenameResult RenameInPlace(SystemActions& system, const QString& from, const QString& to,
                           bool replace);

// The result of a naming step that left error (0 when done; EEXIST: the name is taken).
RenameResult RenameOutcome(int error);

}  // namespace vorlind
