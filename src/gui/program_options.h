#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vorlind {

// What `vorlind --help` and `vorlind --version` print.
QString GuiHelpText();
QString GuiVersionText();

// The text to print instead of opening the window, when the arguments (without the program's
// name) ask for help or the version before any "--"; nothing when the window should open.
std::optional<QString> InfoRequest(const QStringList& arguments);

}  // namespace vorlind
