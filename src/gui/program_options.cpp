/*
 * Builds the windowed program's help and version texts, and picks which one, if either, its
 * arguments ask for in place of opening the window.
 */
#include "gui/program_options.h"

#include "version_info.h"

namespace vorlind {

QString GuiHelpText() {
  return QStringLiteral(
      "Usage: vorlind [FILE|FOLDER]...\n"
      "Opens the Vorlind window. Files and folders given start in its source list.\n"
      "\n"
      "  -h, --help     show this help and exit\n"
      "  -V, --version  show the version and exit\n"
      "\n"
      "To convert without a window, see vorlind-cli --help.\n");
}

QString GuiVersionText() {
  return QStringLiteral("vorlind %1\n").arg(QLatin1String(version::kProductVersion));
}

std::optional<QString> InfoRequest(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    // Arguments after "--" are never read as options, so ["--", "-h"] opens the window; the first
    // match wins, so ["-V", "-h"] gives the version.
    if (argument == QLatin1String("--")) break;
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
      return GuiHelpText();
    if (argument == QLatin1String("--version") || argument == QLatin1String("-V"))
      return GuiVersionText();
  }
  return std::nullopt;
}

}  // namespace vorlind
