#pragma once

#include <QString>

#include "core/ports.h"

namespace vorlind {

// Carries the seven tag values of a source into its output. The main window holds one
// instance for the program's life (TagLibrary). Main thread only.
class TTagTransfer {
 public:
  explicit TTagTransfer(TagStore& store);

  // The values of the last source read; overwritten by every read, kept until the next one.
  TCommonTagsData CurrentTags;

  // Resets CurrentTags and fills it from the file; a file that cannot be analysed, or has no
  // tags, leaves every value empty. Never shows a message.
  void ReadSourceTags(const QString& SourcePath);

  // Writes all seven values of CurrentTags (empty ones too, clearing them) into the file and
  // saves it. The result is only for logs and tests: a missing file is not an error to the run.
  bool WriteOutputTags(const QString& Path);

 private:
  TagStore& Store;
};

}  // namespace vorlind
