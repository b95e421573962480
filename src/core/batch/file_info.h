#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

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
  QString OpenCommand;  // the desktop's default application's Exec line for Ext (see below)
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

// The desktop's open command for files with the extension Ext (dot included), as
// SystemActions::OpenCommand gives it.
using OpenCommandLookup = std::function<QString(const QString& Ext)>;

// Fills Info for the full path FileName (two stats; links are followed). Whether the file was
// found is in Info.Exists; the name parts and OpenCommand are filled either way, OpenCommand
// through OpenCommandFor (left empty without one, for an empty Ext and for ".exe").
void GetFileInfo(const QString& FileName, TFileInfo& Info,
                 const OpenCommandLookup& OpenCommandFor = {});
TFileInfo GetFileInfo(const QString& FileName, const OpenCommandLookup& OpenCommandFor = {});

// A file time (100-nanosecond intervals since 1601-01-01 UTC) as a local-time OLE date.
double FileTimeToDateTime(qint64 FileTime);

// The found-file handler's work, apart from the status line: appends FileName to
// State.FoundFiles and its size as decimal text to State.FoundSizes (creating either list when
// absent). A file gone missing, or a folder, is appended with size 0.
void AppendFoundFile(TJobState& State, const QString& FileName);

// As AppendFoundFile, with the size left empty (not measured yet) for whoever needs it later.
void AppendFoundPath(TJobState& State, const QString& FileName);

// The size a found file has in FoundSizes: 0 for a folder or a file gone missing.
qint64 MeasuredSize(const QString& FileName);

// The status line shown for a found file: Scanning folder "FOLDER", FOLDER without its trailing
// separator except for the root.
QString ScanningFolderText(const QString& FileName);

}  // namespace vorlind
