/*
 * Turns the command line into a run request and builds the help and the preset listing. One table
 * of options feeds both the QCommandLineParser and the help, so names, value names and help texts
 * stay together. ParseCommandLine reads and checks each value, returns early for help, version and
 * the preset listing, then maps names to indexes through the kTypes, kFormats, kPolicies and
 * kPriorities tables and rejects options that do not fit the chosen mode. On an error the result
 * carries only the Error text; on success the sources and destination are absolute, cleaned paths.
 */
#include "cli/cli_options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QMap>
#include <QRegularExpression>

#include "core/batch/file_types.h"
#include "core/batch/run_session.h"
#include "core/engine/formats.h"

namespace vorlind::cli {
namespace {

// Single types and group names, mapped to the scanner's type indexes; a --types value not found
// here is read as a list of extensions.
const QMap<QString, int> kTypes = {
    {"aac", kTypesAac},      {"m4a", kTypesM4a},       {"ogg", kTypesOgg},   {"wav", kTypesWav},
    {"all", kTypesAllKnown}, {"mp3", kTypesMp3},       {"flac", kTypesFlac}, {"opus", kTypesOpus},
    {"wma", kTypesWma},      {"audio", kTypesAllAudio}};
const QMap<QString, int> kFormats = {
    {"aac", kFormatAac},   {"m4a", kFormatM4a},   {"mp3", kFormatMp3}, {"wav", kFormatWav},
    {"opus", kFormatOpus}, {"flac", kFormatFlac}, {"ogg", kFormatOgg}};
const QMap<QString, int> kPolicies = {{"new", kCreateNewFile},
                                      {"overwrite", kOverwriteExisting},
                                      {"skip", kSkipFile},
                                      {"update", kUpdateExisting}};
// These positions become the run view's PrioritySlider.
const QMap<QString, int> kPriorities = {{"idle", 0}, {"normal", 1}, {"high", 2}};

constexpr int kHelpWidth = 80;
// Names fill the first 26 columns, so each help text is wrapped to 54 columns of the 80.
constexpr int kHelpColumn = 26;  // where the help texts start

// One option: its group in the help, its names (short first), the name of its value (empty for
// a switch; in brackets, an optional argument that follows as a plain word) and its help.
struct TOption {
  const char* Group;
  QStringList Names;
  QString Value;
  QString Help;
  // A bracketed value such as "[F]" is shown in the help but not declared to the parser, so
  // --list-presets stays a switch and F arrives as a positional argument.
  bool TakesValue() const { return !Value.isEmpty() && !Value.startsWith(QLatin1Char('[')); }
};

const char* const kSources = "Sources and destination";
const char* const kWhat = "What to do";
const char* const kConversion = "Conversion";
const char* const kFill = "Random fill";
const char* const kOutput = "Output";
const char* const kRun = "Run";

// Every option, once: the parser and the help are made from this table.
const QList<TOption>& Options() {
  // Built once on the first call. The help prints a group heading each time the group changes, so
  // the options of one group must stay next to each other here.
  static const QList<TOption> options = {
      {kSources, {"o", "dest"}, "DIR", "destination folder (required; created when missing)"},
      {kSources,
       {"t", "types"},
       "T",
       "what to look for in folders: aac, m4a, ogg, wav, all (those four), mp3, flac, opus, "
       "wma, audio (every audio file, the default) or extensions such as mp3,flac"},
      {kWhat,
       {"c", "convert"},
       "F",
       "convert into aac, m4a, mp3, wav, opus, flac or ogg; without "
       "it, files are copied"},
      {kWhat, {"s", "size"}, "MB", "size budget in MB (default 20)"},
      {kWhat,
       {"a", "all"},
       "",
       "convert every file in order instead of a random selection within the budget"},
      {kWhat,
       {"n", "dry-run"},
       "",
       "list what would be copied or converted, with sizes and output paths, and the total "
       "against the budget; write nothing"},
      {kWhat,
       {"seed"},
       "N",
       "repeatable random picks; a dry run with the same N shows what the run picks"},
      {kConversion,
       {"p", "preset"},
       "P",
       "quality preset: its label or its position (default 0); see --list-presets"},
      {kConversion, {"x", "more-presets"}, "", "choose from the longer preset list"},
      {kConversion,
       {"e", "if-exists"},
       "W",
       "when an output exists: new (number it, default), overwrite, skip, or update "
       "(convert again only when the source is newer)"},
      {kConversion,
       {"delete-source"},
       "",
       "move each source to the trash once its output is complete"},
      {kConversion,
       {"cover-max"},
       "PIXELS",
       "scale cover images larger than PIXELS x PIXELS down to fit (without it every cover is "
       "embedded as it is)"},
      {kConversion, {"j", "jobs"}, "N", "convert up to N files at once (default: one per core)"},
      {kConversion, {"priority"}, "P", "encoder priority: idle, normal (default) or high"},
      {kFill,
       {"fill"},
       "HOW",
       "plain (default): stop at the pick that crosses the budget; tight: then take every "
       "smaller file that still fits, never above the budget"},
      {kFill, {"spread"}, "", "every artist once before any twice, and each album alike"},
      {kFill, {"albums"}, "", "pick whole albums, each in track order"},
      {kFill,
       {"history"},
       "",
       "no repeats: pick files this destination has not had from earlier fills first"},
      {kFill, {"forget-history"}, "", "forget the destination's fill history first"},
      {kFill,
       {"max-per-folder"},
       "N",
       "spread the fill over subfolders 001, 002, ... of N files each"},
      {kOutput,
       {"k", "keep-structure"},
       "",
       "keep the folders below each source folder under DIR (implies --all)"},
      {kOutput,
       {"full-path"},
       "",
       "keep each file's whole folder path under DIR, as the window does (implies --all)"},
      {kOutput,
       {"safe-names"},
       "",
       "names a player's FAT, exFAT or NTFS takes (always on such a destination)"},
      {kOutput,
       {"playlist"},
       "NAME",
       "write NAME.m3u8 in DIR listing the files of this run, in order"},
      {kRun, {"json"}, "", "print one JSON object with the results at the end"},
      {kRun, {"q", "quiet"}, "", "no progress or status lines; messages still shown"},
      {kRun, {"shutdown"}, "", "power the computer off when a converting run ends"},
      {kRun, {"list-presets"}, "[F]", "list the presets of each format (or of F) and end"},
      {kRun, {"h", "help"}, "", "this help"},
      {kRun, {"V", "version"}, "", "the version"},
  };
  return options;
}

// "--name", or "-n" for a one-letter name.
QString Spelled(const QString& name) {
  // The parser reports unknown names without their dashes; this puts them back for the message.
  return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Words of text in lines of at most width columns.
QStringList Wrapped(const QString& text, int width) {
  QStringList lines;
  QString line;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // A word is never broken: one longer than width gets a line of its own. With width 10, "aa bb
    // cccc dd" gives "aa bb cccc" (2+1+2+1+4 = 10 fits) and "dd".
    if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
      lines << line;
      line.clear();
    }
    line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
  }
  if (!line.isEmpty()) lines << line;
  return lines;
}

// The parser's complaint in our words.
QString UsageError(const QCommandLineParser& parser) {
  const QStringList unknown = parser.unknownOptionNames();
  // Only the first unknown option is named.
  if (!unknown.isEmpty())
    return QStringLiteral("unknown option '%1'").arg(Spelled(unknown.first()));
  static const QRegularExpression kQuoted(QStringLiteral("'([^']*)'"));
  const QString text = parser.errorText();
  // The option name is the first single-quoted part of the parser's text; it is empty when there
  // is none.
  const QString option = kQuoted.match(text).captured(1);
  if (text.startsWith(QLatin1String("Missing value")))
    return QStringLiteral("option '%1' needs a value").arg(option);
  if (text.startsWith(QLatin1String("Unexpected value")))
    return QStringLiteral("option '%1' takes no value").arg(option);
  QString said = text;
  if (said.endsWith(QLatin1Char('.'))) said.chop(1);
  // Any other text loses its final period and gets a lower-case first letter, to fit into
  // "vorlind-cli: ...; see vorlind-cli --help".
  return said.isEmpty() ? said : said.left(1).toLower() + said.mid(1);
}

// "mp3,flac" or ".ape" as scanner patterns; empty when an entry is not a plain extension.
QStringList ExtensionPatterns(const QString& list) {
  // Lower-case letters and digits only; the types text was lower-cased before it came here, so
  // ".MP3,flac" gives *.mp3 and *.flac.
  static const QRegularExpression kExtension(QStringLiteral("^[a-z0-9]+$"));
  QStringList patterns;
  // An empty entry, as in "mp3,,flac" or a trailing comma, fails the pattern and rejects the whole
  // list; repeats are dropped and first order is kept.
  for (QString extension : list.split(QLatin1Char(','))) {
    extension = extension.trimmed();
    if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
    // The group names mean many types at once; inside a list they would read as extensions.
    const bool group = extension == QLatin1String("all") || extension == QLatin1String("audio");
    if (group || !kExtension.match(extension).hasMatch()) return {};
    const QString pattern = QStringLiteral("*.") + extension;
    if (!patterns.contains(pattern)) patterns << pattern;
  }
  return patterns;
}

int PresetPosition(const QString& text, int format, bool expanded, QString* error) {
  bool isNumber = false;
  // A number is only ever taken as a position, so a label made of digits cannot be matched by
  // name. With four labels, "3" gives 3 and "9" is an error.
  const int position = text.toInt(&isNumber);
  const QStringList labels = PresetLabels(format, expanded);
  if (isNumber) {
    if (position >= 0 && position < labels.size()) return position;
  } else {
    for (int i = 0; i < labels.size(); ++i) {
      // Labels are matched case-insensitively, the first match winning.
      if (labels[i].compare(text, Qt::CaseInsensitive) == 0) return i;
    }
  }
  *error = QStringLiteral("unknown preset '%1' for this format; see --list-presets").arg(text);
  return -1;
}

}  // namespace

TParseResult ParseCommandLine(const QStringList& arguments) {
  TParseResult result;
  TCliRequest request;
  // Set before parsing so the default stands when --jobs is not given.
  request.Options.Jobs = TRunSession::DefaultJobs();
  // The result leaves Request empty, which RunCli answers with exit status 2.
  auto fail = [&](const QString& text) {
    result.Error = text;
    return result;
  };

  QCommandLineParser parser;
  // -ak is -a -k; -oDIR is -o DIR.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  for (const TOption& option : Options()) {
    QCommandLineOption declared(option.Names, option.Help);
    if (option.TakesValue()) declared.setValueName(option.Value);
    parser.addOption(declared);
  }
  if (!parser.parse(arguments)) return fail(UsageError(parser));
  const auto given = [&parser](const char* name) {
    return parser.isSet(QString::fromLatin1(name));
  };
  const auto value = [&parser](const char* name, const QString& fallback = {}) {
    const QString name16 = QString::fromLatin1(name);
    return parser.isSet(name16) ? parser.value(name16) : fallback;
  };

  // Option words are lower-cased so they match in any case; the destination, the playlist name and
  // the sources keep theirs.
  const QString types = value("types", QStringLiteral("audio")).toLower();
  const QString convert = value("convert").toLower();
  const QString preset = value("preset", QStringLiteral("0"));
  const QString size = value("size");
  const QString ifExists = value("if-exists", QStringLiteral("new")).toLower();
  const QString priority = value("priority", QStringLiteral("normal")).toLower();
  const QString coverMax = value("cover-max");
  const bool all = given("all"), expanded = given("more-presets");
  const bool relative = given("keep-structure"), fullPath = given("full-path");
  const bool keep = relative || fullPath;
  const bool deleteSource = given("delete-source"), listPresets = given("list-presets");
  // Kept apart because the default "0" hides whether --preset was given at all.
  const bool presetGiven = given("preset");
  request.Destination = value("dest");
  request.Shutdown = given("shutdown");
  request.Quiet = given("quiet");
  request.Json = given("json");
  request.Options.DryRun = given("dry-run");
  request.Options.SafeNames = given("safe-names");
  request.ForgetHistory = given("forget-history");
  const QString fill = value("fill", QStringLiteral("plain")).toLower();
  if (fill != QLatin1String("plain") && fill != QLatin1String("tight"))
    return fail(QStringLiteral("--fill takes plain or tight, not '%1'").arg(value("fill")));
  request.Options.FillTight = fill == QLatin1String("tight");
  request.Options.Spread = given("spread");
  request.Options.WholeAlbums = given("albums");
  request.Options.NoRepeats = given("history");
  if (given("max-per-folder")) {
    bool ok = false;
    request.Options.MaxPerFolder = value("max-per-folder").toInt(&ok);
    if (!ok || request.Options.MaxPerFolder < 1)
      return fail(QStringLiteral("--max-per-folder takes a whole number from 1, not '%1'")
                      .arg(value("max-per-folder")));
  }
  if (given("help")) request.What = TCliRequest::Action::Help;
  // Help wins when both help and version are given.
  if (given("version") && !given("help")) request.What = TCliRequest::Action::Version;
  if (given("seed")) {
    bool ok = false;
    request.Seed = value("seed").toULongLong(&ok);
    if (!ok)
      return fail(QStringLiteral("--seed takes a whole number, not '%1'").arg(value("seed")));
  }
  if (given("jobs")) {
    bool ok = false;
    request.Options.Jobs = value("jobs").toInt(&ok);
    if (!ok || request.Options.Jobs < 1)
      return fail(
          QStringLiteral("--jobs takes a whole number from 1, not '%1'").arg(value("jobs")));
  }
  if (given("playlist")) {
    request.Playlist = value("playlist");
    // Only '/' is refused here; the name is made safe for the destination when the playlist is
    // written.
    if (request.Playlist.isEmpty() || request.Playlist.contains(QLatin1Char('/')))
      return fail(
          QStringLiteral("--playlist takes a name without '/', not '%1'").arg(request.Playlist));
  }
  for (const QString& argument : parser.positionalArguments()) {
    // With --list-presets the first positional argument that is a format name is the format to
    // list; any other argument, a later format name included, stays a source.
    if (listPresets && request.ListFormat < 0 && kFormats.contains(argument)) {
      request.ListFormat = kFormats.value(argument);
      continue;
    }
    request.Sources << argument;
  }

  // Help and version end here, so the checks below do not apply to them; the value checks above
  // still do.
  if (request.What != TCliRequest::Action::Run) {
    result.Request = request;
    return result;
  }
  // Help and version take precedence over --list-presets, which ends before the run checks.
  if (listPresets) {
    request.What = TCliRequest::Action::ListPresets;
    result.Request = request;
    return result;
  }

  TRunOptions& options = request.Options;
  if (kTypes.contains(types)) {
    options.FileTypesIndex = kTypes.value(types);
  } else {
    options.FilePatterns = ExtensionPatterns(types);
    if (options.FilePatterns.isEmpty())
      return fail(QStringLiteral(
          "--types takes aac, m4a, ogg, wav, all, mp3, flac, opus, wma, audio or extensions "
          "separated by commas"));
  }
  if (!kPolicies.contains(ifExists))
    return fail(QStringLiteral("--if-exists takes new, overwrite, skip or update"));
  options.OverwritePolicy = kPolicies.value(ifExists);
  if (!kPriorities.contains(priority))
    return fail(QStringLiteral("--priority takes idle, normal or high"));
  request.PrioritySlider = kPriorities.value(priority);
  // The size is only checked to be a whole number of at least 1 and passes on as text, "20" when
  // not given.
  if (!size.isEmpty()) {
    bool ok = false;
    const int megabytes = size.toInt(&ok);
    if (!ok || megabytes < 1)
      return fail(QStringLiteral("--size takes a whole number of MB, not '%1'").arg(size));
  }
  options.SizeText = size.isEmpty() ? QStringLiteral("20") : size;
  if (!coverMax.isEmpty()) {
    bool ok = false;
    options.CoverMaxPixels = coverMax.toInt(&ok);
    if (!ok || options.CoverMaxPixels < 1)
      return fail(
          QStringLiteral("--cover-max takes a whole number of pixels, not '%1'").arg(coverMax));
  }

  // Converting means a --convert value was given.
  options.Convert = !convert.isEmpty();
  if (options.Convert) {
    if (!kFormats.contains(convert))
      return fail(QStringLiteral("--convert takes aac, m4a, mp3, wav, opus, flac or ogg"));
    options.FormatIndex = kFormats.value(convert);
    options.ExpandedView = expanded;
    QString error;
    options.PresetIndex = PresetPosition(preset, options.FormatIndex, expanded, &error);
    if (options.PresetIndex < 0) return fail(error);
    // Keeping the folder structure goes with converting every file, as in the main window.
    options.KeepStructure = keep;
    // With both structure options, --full-path wins: the structure below the source is kept only
    // for --keep-structure alone.
    options.StructureBelowSource = relative && !fullPath;
    // Either structure option implies --all, so the run converts every file in order.
    options.Shuffle = !(all || keep);
    options.DeleteSource = deleteSource;
  } else {
    // Copy mode always picks at random within the budget; the converting options have no say.
    for (const auto& [isGiven, name] :
         {std::pair{all, "--all"}, std::pair{relative, "--keep-structure"},
          std::pair{fullPath, "--full-path"}, std::pair{deleteSource, "--delete-source"},
          std::pair{expanded, "--more-presets"}, std::pair{presetGiven, "--preset"},
          std::pair{ifExists != "new", "--if-exists"},
          std::pair{!coverMax.isEmpty(), "--cover-max"}}) {
      if (isGiven) return fail(QStringLiteral("%1 needs --convert").arg(name));
    }
    options.Shuffle = true;
  }

  // The fill options choose among random picks: converting every file in order has none.
  if (options.Convert && !options.Shuffle) {
    // MaxPerFolder counts as given only above 0; the parser refused any value below 1.
    for (const auto& [isGiven, name] :
         {std::pair{options.FillTight, "--fill tight"}, std::pair{options.Spread, "--spread"},
          std::pair{options.WholeAlbums, "--albums"}, std::pair{options.NoRepeats, "--history"},
          std::pair{options.MaxPerFolder > 0, "--max-per-folder"}}) {
      if (isGiven) return fail(QStringLiteral("%1 needs a random fill (not --all)").arg(name));
    }
  }
  // --forget-history alone forgets and ends.
  if (request.Sources.isEmpty() && !request.ForgetHistory)
    return fail(QStringLiteral("no source files or folders given"));
  if (request.Destination.isEmpty()) return fail(QStringLiteral("no destination given (-o DIR)"));
  // Sources are taken as the source list holds them: full paths.
  for (QString& source : request.Sources)
    source = QDir::cleanPath(QDir::current().absoluteFilePath(source));
  // The listing, the report and the playlist name the destination in full.
  request.Destination = QDir::cleanPath(QDir::current().absoluteFilePath(request.Destination));
  result.Request = request;
  return result;
}

QString HelpText() {
  QString text = QStringLiteral("Usage: vorlind-cli [OPTIONS] SOURCE... -o DIR\n\n");
  const QString intro = QStringLiteral(
      "Copies a random selection of music files that fits a size budget, or converts them. "
      "SOURCE is a folder or a file. Folders are searched, with their subfolders, for every "
      "audio file (see --types); a file named as SOURCE is taken whatever its type. Without "
      "--convert the files are copied. With it, files picked at random are converted until "
      "their outputs fill the size budget, or with --all every file is converted.");
  // The introduction is wrapped to the full 80 columns.
  text += Wrapped(intro, kHelpWidth).join(QLatin1Char('\n')) + QLatin1Char('\n');
  QString group;
  for (const TOption& option : Options()) {
    if (group != QLatin1String(option.Group)) {
      group = QLatin1String(option.Group);
      text += QStringLiteral("\n") + group + QStringLiteral(":\n");
    }
    // Options with a short name show as "  -c, --convert"; long-only ones are indented the same
    // width, so the long names line up.
    QString names = option.Names.first().size() == 1
                        ? QStringLiteral("  -%1, --%2").arg(option.Names[0], option.Names.value(1))
                        : QStringLiteral("      --") + option.Names.first();
    if (!option.Value.isEmpty()) names += QLatin1Char(' ') + option.Value;
    const QStringList lines = Wrapped(option.Help, kHelpWidth - kHelpColumn);
    // Names that leave fewer than two spaces before the help column get a line of their own. "
    // -k, --keep-structure" is 22 characters, and 22 + 2 = 24 stays under 26, so it shares its
    // line.
    if (names.size() + 2 > kHelpColumn) {
      text += names + QLatin1Char('\n');
      names.clear();
    }
    for (const QString& line : lines) {
      // Only the first help line carries the names; later lines are padded out to the help column.
      text += names.leftJustified(kHelpColumn) + line + QLatin1Char('\n');
      names.clear();
    }
  }
  text += QStringLiteral(
      "\n"
      "Examples:\n"
      "  vorlind-cli ~/Music -o /media/player -s 4000 --seed 7 --dry-run\n"
      "      show which 4000 MB a random fill of the player with seed 7 copies\n"
      "  vorlind-cli ~/Music -o ~/mp3 -c mp3 -a\n"
      "      convert every file in ~/Music to MP3 (preset Normal) into ~/mp3\n"
      "  vorlind-cli ~/Music -o ~/mp3 -c mp3 -k -e update\n"
      "      the same keeping the folders below ~/Music, converting only what changed\n"
      "\n"
      "Fewer than 10 files found are always converted in order. Exit status: 0 when\n"
      "every file was done, 1 when the run was refused or a file failed, 2 for a usage\n"
      "error, 130 when interrupted (Ctrl+C cancels like the Cancel button).\n");
  return text;
}

QString PresetListing(int formatIndex) {
  QString text;
  for (int format = 0; format < kFormatCount; ++format) {
    // A negative formatIndex lists every format; otherwise only that one.
    if (formatIndex >= 0 && format != formatIndex) continue;
    // simplified() turns runs of whitespace and line breaks into single spaces, so each format
    // heading takes one line.
    text += QString::fromUtf8(OutputFormat(format).ItemText).simplified() + QLatin1Char('\n');
    for (bool expanded : {false, true}) {
      text +=
          expanded ? QStringLiteral("  with --more-presets:\n") : QStringLiteral("  presets:\n");
      const QStringList labels = PresetLabels(format, expanded);
      for (int i = 0; i < labels.size(); ++i) {
        // The positions are right-aligned in two columns; they are the numbers --preset takes.
        text += QStringLiteral("    %1  %2\n").arg(i, 2).arg(labels[i]);
      }
    }
  }
  return text;
}

}  // namespace vorlind::cli
