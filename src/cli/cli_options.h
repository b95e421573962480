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
  int ListFormat = -1;  // --list-presets F; -1 for every format
};

struct TParseResult {
  std::optional<TCliRequest> Request;
  QString Error;  // a usage error, for standard error; exit status 2
};

TParseResult ParseCommandLine(const QStringList& arguments);

QString HelpText();
QString PresetListing(int formatIndex);  // every format when formatIndex is -1

}  // namespace vorlind::cli
