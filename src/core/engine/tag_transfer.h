#pragma once

#include <QString>

#include "core/ports.h"

namespace vorlind {

// Carries the tag values and the front cover of a source into its output. A run session holds
// one; each conversion running at once works on a copy of its own.
class TTagTransfer {
 public:
  // Covers wider or taller than coverMaxPixels are scaled down by images; with 0 (or without
  // images) every cover goes in byte for byte.
  explicit TTagTransfer(TagStore& store, CoverImages* images = nullptr, int coverMaxPixels = 0);

  // The limit of the runs to come (0: covers go in as they are).
  void SetCoverMaxPixels(int pixels) { CoverMaxPixels = pixels; }

  // The values of the last source read; overwritten by every read, kept until the next one.
  TCommonTagsData CurrentTags;

  // Resets CurrentTags and fills it from the file; a file that cannot be analysed, or has no
  // tags, leaves every value empty. A source without an embedded cover takes the cover image of
  // its folder. Never shows a message. fallback (the decoder that has the file open) is asked
  // for what the tag store cannot read itself; without it the store opens the file again.
  void ReadSourceTags(const QString& SourcePath, const TagStore::Fallback& fallback = {});

  // Writes every value of CurrentTags (empty ones too, clearing them) and its cover into the
  // file and saves it. The result is only for logs and tests: a missing file is not an error to
  // the run.
  bool WriteOutputTags(const QString& Path);

  // The store the values are read from, for a reader of other files' tags (the fill's).
  TagStore& Backend() { return Store; }

 private:
  TagStore& Store;
  CoverImages* Images;
  int CoverMaxPixels;
};

}  // namespace vorlind
