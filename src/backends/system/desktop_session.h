#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "core/ports.h"

namespace vorlind {

// The desktop session's trash, power-off and open commands, and the rename that never replaces.
class DesktopSession : public SystemActions {
 public:
  // The freedesktop.org trash of the file's volume or of the user's home; where there is none
  // (or it cannot be written), the file is removed, as its owner asked for it to go.
  // True when the file is gone from its place; false when there was none or it stays.
  bool MoveToTrash(const QString& path) override;

  // Powers off through systemd-logind ("systemctl poweroff"), whose own authorisation applies.
  // When VORLIND_SHUTDOWN_COMMAND is set, that command runs instead: its words, split at
  // white space, are the program and its arguments (no shell); set but empty, nothing runs.
  // True when the command ran and exited with status 0; else *error (if given) says why.
  bool Shutdown(QString* error) override;

  // The argument vector Shutdown starts: the injected command's words, or systemctl poweroff.
  // Empty when the variable is set but holds no command.
  static QStringList ShutdownCommand();

  // renameat2 with RENAME_NOREPLACE (RenameNoReplace).
  int RenameNoReplace(const QString& from, const QString& to) override;
  int OpenUnnamed(const QString& folder) override;
  int NameUnnamed(int fd, const QString& to) override;

  // FindDesktopOpenCommand, asked once per extension (in any case) for this session's life.
  QString OpenCommand(const QString& ext) override;

 private:
  QMutex openCommandsMutex_;
  QHash<QString, QString> openCommands_;  // lower-case extension -> command
};

}  // namespace vorlind
