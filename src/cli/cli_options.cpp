#include "cli/cli_options.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>

#include "core/batch/file_types.h"
#include "core/batch/run_session.h"
#include "core/engine/formats.h"

namespace vorlind::cli {
namespace {

const QMap<QString, int> kTypes = {
    {"aac", kTypesAac},      {"m4a", kTypesM4a},       {"ogg", kTypesOgg},   {"wav", kTypesWav},
    {"all", kTypesAllKnown}, {"mp3", kTypesMp3},       {"flac", kTypesFlac}, {"opus", kTypesOpus},
    {"wma", kTypesWma},      {"audio", kTypesAllAudio}};
const QMap<QString, int> kFormats = {
    {"aac", kFormatAac},   {"m4a", kFormatM4a},   {"mp3", kFormatMp3}, {"wav", kFormatWav},
    {"opus", kFormatOpus}, {"flac", kFormatFlac}, {"ogg", kFormatOgg}};
const QMap<QString, int> kPolicies = {
    {"new", kCreateNewFile}, {"overwrite", kOverwriteExisting}, {"skip", kSkipFile}};
const QMap<QString, int> kPriorities = {{"idle", 0}, {"normal", 1}, {"high", 2}};

// Options that take a value, by every spelling.
const QStringList kWithValue = {"-o",        "--dest",      "-t",         "--types", "-c",
                                "--convert", "-p",          "--preset",   "-s",      "--size",
                                "-e",        "--if-exists", "--priority", "--seed",  "-j",
                                "--jobs",    "--cover-max"};

// "mp3,flac" or ".ape" as scanner patterns; empty when an entry is not a plain extension.
QStringList ExtensionPatterns(const QString& list) {
  static const QRegularExpression kExtension(QStringLiteral("^[a-z0-9]+$"));
  QStringList patterns;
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
  const int position = text.toInt(&isNumber);
  const QStringList labels = PresetLabels(format, expanded);
  if (isNumber) {
    if (position >= 0 && position < labels.size()) return position;
  } else {
    for (int i = 0; i < labels.size(); ++i) {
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
  request.Options.Jobs = TRunSession::DefaultJobs();
  auto fail = [&](const QString& text) {
    result.Error = text;
    return result;
  };
  QString types = QStringLiteral("audio"), convert, preset = QStringLiteral("0");
  QString size, ifExists = QStringLiteral("new"), priority = QStringLiteral("normal");
  QString coverMax;
  bool all = false, keep = false, expanded = false, deleteSource = false, listPresets = false;
  bool presetGiven = false;
  bool endOfOptions = false;

  for (int i = 1; i < arguments.size(); ++i) {
    QString arg = arguments[i];
    if (endOfOptions || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
      if (listPresets && request.ListFormat < 0 && kFormats.contains(arg)) {
        request.ListFormat = kFormats.value(arg);
        continue;
      }
      request.Sources << arg;
      continue;
    }
    if (arg == QLatin1String("--")) {
      endOfOptions = true;
      continue;
    }
    QString value;
    bool hasInlineValue = false;
    if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
      value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
      arg = arg.left(arg.indexOf(QLatin1Char('=')));
      hasInlineValue = true;
    }
    if (kWithValue.contains(arg) && !hasInlineValue) {
      if (i + 1 >= arguments.size())
        return fail(QStringLiteral("option %1 needs a value").arg(arg));
      value = arguments[++i];
    } else if (!kWithValue.contains(arg) && hasInlineValue) {
      return fail(QStringLiteral("option %1 takes no value").arg(arg));
    }

    if (arg == "-o" || arg == "--dest") {
      request.Destination = value;
    } else if (arg == "-t" || arg == "--types") {
      types = value.toLower();
    } else if (arg == "-c" || arg == "--convert") {
      convert = value.toLower();
    } else if (arg == "-p" || arg == "--preset") {
      preset = value;
      presetGiven = true;
    } else if (arg == "-x" || arg == "--more-presets") {
      expanded = true;
    } else if (arg == "-s" || arg == "--size") {
      size = value;
    } else if (arg == "-a" || arg == "--all") {
      all = true;
    } else if (arg == "-k" || arg == "--keep-structure") {
      keep = true;
    } else if (arg == "-e" || arg == "--if-exists") {
      ifExists = value.toLower();
    } else if (arg == "--delete-source") {
      deleteSource = true;
    } else if (arg == "--priority") {
      priority = value.toLower();
    } else if (arg == "--shutdown") {
      request.Shutdown = true;
    } else if (arg == "--seed") {
      bool ok = false;
      request.Seed = value.toULongLong(&ok);
      if (!ok) return fail(QStringLiteral("--seed takes a whole number, not '%1'").arg(value));
    } else if (arg == "-j" || arg == "--jobs") {
      bool ok = false;
      request.Options.Jobs = value.toInt(&ok);
      if (!ok || request.Options.Jobs < 1)
        return fail(QStringLiteral("--jobs takes a whole number from 1, not '%1'").arg(value));
    } else if (arg == "--cover-max") {
      coverMax = value;
    } else if (arg == "--list-presets") {
      listPresets = true;
    } else if (arg == "-q" || arg == "--quiet") {
      request.Quiet = true;
    } else if (arg == "-h" || arg == "--help") {
      request.What = TCliRequest::Action::Help;
    } else if (arg == "-V" || arg == "--version") {
      request.What = TCliRequest::Action::Version;
    } else {
      return fail(QStringLiteral("unknown option %1").arg(arg));
    }
  }

  if (request.What != TCliRequest::Action::Run) {
    result.Request = request;
    return result;
  }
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
    return fail(QStringLiteral("--if-exists takes new, overwrite or skip"));
  options.OverwritePolicy = kPolicies.value(ifExists);
  if (!kPriorities.contains(priority))
    return fail(QStringLiteral("--priority takes idle, normal or high"));
  request.PrioritySlider = kPriorities.value(priority);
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
    options.Shuffle = !(all || keep);
    options.DeleteSource = deleteSource;
  } else {
    // Copy mode always picks at random within the budget; the converting options have no say.
    for (const auto& [given, name] :
         {std::pair{all, "--all"}, std::pair{keep, "--keep-structure"},
          std::pair{deleteSource, "--delete-source"}, std::pair{expanded, "--more-presets"},
          std::pair{presetGiven, "--preset"}, std::pair{ifExists != "new", "--if-exists"},
          std::pair{!coverMax.isEmpty(), "--cover-max"}}) {
      if (given) return fail(QStringLiteral("%1 needs --convert").arg(name));
    }
    options.Shuffle = true;
  }

  if (request.Sources.isEmpty()) return fail(QStringLiteral("no source files or folders given"));
  if (request.Destination.isEmpty()) return fail(QStringLiteral("no destination given (-o DIR)"));
  // Sources are taken as the source list holds them: full paths.
  for (QString& source : request.Sources)
    source = QDir::cleanPath(QDir::current().absoluteFilePath(source));
  result.Request = request;
  return result;
}

QString HelpText() {
  return QStringLiteral(
      "Usage: vorlind-cli [OPTIONS] SOURCE... -o DIR\n"
      "\n"
      "Copies a random selection of music files that fits a size budget, or converts them.\n"
      "SOURCE is a folder or a file. Folders are searched, with their subfolders, for every\n"
      "audio file (.mp3, .flac, .opus, .ogg, .m4a, .wav, ...; see --types); a file named as\n"
      "SOURCE is taken whatever its type.\n"
      "\n"
      "Without --convert the files are copied. With it, files picked at random are converted\n"
      "until their outputs fill the size budget, or with --all every file is converted.\n"
      "\n"
      "  -o, --dest DIR          destination folder (required; created when missing)\n"
      "  -t, --types T           what to look for in folders: aac, m4a, ogg, wav, all\n"
      "                          (those four), mp3, flac, opus, wma, audio (every audio\n"
      "                          file, the default) or extensions such as mp3,flac\n"
      "  -c, --convert F         convert into aac, m4a, mp3, wav, opus, flac or ogg;\n"
      "                          without it, files are copied\n"
      "  -p, --preset P          quality preset: its label or its position (default 0);\n"
      "                          see --list-presets\n"
      "  -x, --more-presets      choose from the longer preset list\n"
      "  -s, --size MB           size budget in MB (default 20)\n"
      "  -a, --all               convert every file in order instead of a random\n"
      "                          selection within the budget\n"
      "  -k, --keep-structure    keep the source folders under DIR (implies --all)\n"
      "  -e, --if-exists W       when an output exists: new (number it, default),\n"
      "                          overwrite or skip\n"
      "      --delete-source     move each source to the trash once its output is complete\n"
      "      --cover-max PIXELS  scale cover images larger than PIXELS x PIXELS down to fit\n"
      "                          (without it every cover is embedded as it is)\n"
      "      --priority P        encoder priority: idle, normal (default) or high\n"
      "      --shutdown          power the computer off when a converting run ends\n"
      "      --seed N            repeatable random picks\n"
      "  -j, --jobs N            convert up to N files at once (default: one per core)\n"
      "      --list-presets [F]  list the presets of each format (or of F)\n"
      "  -q, --quiet             no progress or status lines; messages still shown\n"
      "  -h, --help              this help\n"
      "  -V, --version           the version\n"
      "\n"
      "Examples:\n"
      "  vorlind-cli ~/Music -o ~/mp3 -c mp3 -a\n"
      "      convert every file in ~/Music to MP3 (preset Normal) into ~/mp3\n"
      "  vorlind-cli ~/Music -o ~/mp3 -c mp3 -k\n"
      "      the same, keeping the source folders under ~/mp3\n"
      "  vorlind-cli ~/Music -o /media/player -s 4000\n"
      "      copy a random 4000 MB selection onto a player\n"
      "  vorlind-cli ~/Music -o ~/aac -c m4a -p Extreme -s 700\n"
      "      convert random files to M4A until 700 MB are filled\n"
      "\n"
      "Fewer than 10 files found are always converted in order. Exit status: 0 when every\n"
      "file was done, 1 when the run was refused or a file failed, 2 for a usage error,\n"
      "130 when interrupted (Ctrl+C cancels like the Cancel button).\n");
}

QString PresetListing(int formatIndex) {
  QString text;
  for (int format = 0; format < kFormatCount; ++format) {
    if (formatIndex >= 0 && format != formatIndex) continue;
    text += QString::fromUtf8(OutputFormat(format).ItemText).simplified() + QLatin1Char('\n');
    for (bool expanded : {false, true}) {
      text +=
          expanded ? QStringLiteral("  with --more-presets:\n") : QStringLiteral("  presets:\n");
      const QStringList labels = PresetLabels(format, expanded);
      for (int i = 0; i < labels.size(); ++i) {
        text += QStringLiteral("    %1  %2\n").arg(i, 2).arg(labels[i]);
      }
    }
  }
  return text;
}

}  // namespace vorlind::cli
