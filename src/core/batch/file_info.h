#pragma once

#include <QString>
#include <QtGlobal>

namespace vorlind {

struct TJobState;

// Name parts, size, flags and time stamps of one file. Only Size is used by the run; the rest is
// filled all the same. On Linux there are no 8.3 names (ShortName, ShortPath empty) and no drive
// letters (Drive empty unless the path starts with "X:" or "//server/share").
struct TFileInfo {
  bool Exists = false;
  QString Name;         // file name with extension, without the folder
  QString ShortName;    // always empty here
  QString NameOnly;     // Name without Ext
  QString Ext;          // from the last dot of Name, dot included; empty without a dot
  QString OpenCommand;  // the desktop's default application's Exec line for Ext
  QString Path;         // the folder with its trailing separator
  QString ShortPath;    // always empty here
  QString Drive;
  qint64 Size = 0;        // bytes; 0 for a folder or a missing file
  bool ReadOnly = false;  // the owner cannot write
  bool Hidden = false;    // the name begins with a dot
  bool SysFile = false;   // neither a regular file nor a folder (device, socket, fifo, ...)
  bool Archive = false;   // no such attribute here
  double Modified = 0;    // local time as an OLE date (days since 1899-12-30)
  double Accessed = 0;
};

// Fills Info for the full path FileName (two stats; links are followed). Whether the file was
// found is in Info.Exists; the name parts and OpenCommand are filled either way.
void GetFileInfo(const QString& FileName, TFileInfo& Info);
TFileInfo GetFileInfo(const QString& FileName);

// The command line of the desktop's default application for files with the extension Ext (with
// its dot), from the Exec line of its .desktop file; empty when none is registered and for
// executables (".exe" in any case, and every MIME type of a program or script). Cached per
// extension, thread-safe.
QString GetOpenCommand(const QString& Ext);

// A file time (100-nanosecond intervals since 1601-01-01 UTC) as a local-time OLE date.
double FileTimeToDateTime(qint64 FileTime);

// The found-file handler's work, apart from the status line: appends FileName to
// State.FoundFiles and its size as decimal text to State.FoundSizes (creating either list when
// absent). A file gone missing is appended with size 0.
void AppendFoundFile(TJobState& State, const QString& FileName);

// The status line shown for a found file: Scanning folder "FOLDER", FOLDER without its trailing
// separator except for the root.
QString ScanningFolderText(const QString& FileName);

}  // namespace vorlind
