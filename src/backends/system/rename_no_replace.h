#pragma once

#include <QString>

namespace vorlind {

// Renames the entry from to to in one step that never replaces an entry at to (a dangling link
// included): renameat2 with RENAME_NOREPLACE. 0 when done, else the errno: EEXIST for a taken
// name; EINVAL or ENOSYS where the file system or the system cannot refuse in the same step.
int RenameNoReplace(const QString& from, const QString& to);

// A file without a name (O_TMPFILE) in folder, open for writing; -1 where there is none.
int OpenUnnamed(const QString& folder);
// Links the unnamed file fd at to, never replacing an entry there: 0, or the errno.
int NameUnnamed(int fd, const QString& to);

}  // namespace vorlind
