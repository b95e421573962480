#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/engine/run_options.h"

namespace vorlind::cli {

// What the command line asks for.
struct TCliRequest {
  enum class Action { Run, Help, Version, ListPresets };
  Action What = Action::Run;
  QStringList Sources;
  QString Destination;
  TRunOptions Options;
  int PrioritySlider = 1;  // 0 idle, 1 normal, 2 high
  bool Shutdown = false;
  bool Quiet = false;
  std::optional<quint64> Seed;
  int ListFormat = -1;         // --list-presets F; -1 for every format
  bool Json = false;           // one JSON object on standard output at the end
  QString Playlist;            // NAME of NAME.m3u8 to write in the destination; empty: none
  bool ForgetHistory = false;  // forget the destination's fill history first
};

struct TParseResult {
  std::optional<TCliRequest> Request;
  QString Error;  // a usage error, for standard error; exit status 2
};

TParseResult ParseCommandLine(const QStringList& arguments);

// Every option once, grouped, with examples; no line is longer than 80 columns.
QString HelpText();
QString PresetListing(int formatIndex);  // every format when formatIndex is -1

}  // namespace vorlind::cli
