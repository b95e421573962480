#pragma once

#include <QString>

namespace vorlind {

// What names a destination takes. Players' file systems (FAT, exFAT, NTFS) refuse some
// characters and trailing dots and spaces, and count a name's length in UTF-16 units; the others
// count bytes.
struct TNameRules {
  bool Safe = false;         // map the refused characters, drop trailing dots and spaces
  int Limit = 255;           // the longest name a component may have
  bool LimitInUtf16 = true;  // else in UTF-8 bytes
};

// Room kept below the limit when a name is shortened, for the number a collision adds
// (" - Copy (12)" or "(12)").
inline constexpr int kCollisionRoom = 16;

// True for a file system type (as QStorageInfo names it) that refuses the characters below.
bool RefusesUnsafeNames(const QString& fileSystemType);

// The rules for names made in folder (or, when it does not exist yet, its nearest existing
// parent): safe on a file system that refuses unsafe names, or always with force.
TNameRules NameRulesFor(const QString& folder, bool force);

// One path component made safe: " * : < > ? \ | and control characters become '_', trailing
// dots and spaces go, a name longer than the limit is cut (keeping its extension) to leave
// kCollisionRoom, and an empty result becomes "_". Without rules.Safe the name is returned as it
// is.
QString SafeComponent(const QString& name, const TNameRules& rules);

// Every component of a relative path ('/' separated) made safe.
QString SafeRelativePath(const QString& path, const TNameRules& rules);

}  // namespace vorlind
