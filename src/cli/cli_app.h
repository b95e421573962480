#pragma once

#include <QStringList>
#include <functional>

#include "core/ports.h"

namespace vorlind::cli {

// What the composition root hands the command-line front end.
struct TCliServices {
  AudioLibrary& Audio;
  TagStore& Tags;
  ProcessControl& Processes;
  SystemActions& System;
  std::function<QString()> CheckLibraries;  // empty text when the libraries are right
  bool ErrorIsTerminal = false;
  CoverImages* Covers = nullptr;  // scales covers for --cover-max
  QString ProgramFolder;          // holds plugins/; ends with a separator
  QString ExecutableName;         // the running program's file name: the process that writes WAV
};

// Runs the command line; returns the exit status. Needs a QCoreApplication. Never reads or
// writes the settings.
int RunCli(const QStringList& arguments, TCliServices services);

}  // namespace vorlind::cli
