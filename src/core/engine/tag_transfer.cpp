/*
 * Holds one source's tags between a read and a write. ReadSourceTags fills CurrentTags and
 * WriteOutputTags writes them, so a source must be read before its output is written.
 */
#include "core/engine/tag_transfer.h"

#include <QFileInfo>

#include "core/engine/folder_cover.h"

namespace vorlind {

TTagTransfer::TTagTransfer(TagStore& store, CoverImages* images, int coverMaxPixels)
    : Store(store), Images(images), CoverMaxPixels(coverMaxPixels) {}

void TTagTransfer::ReadSourceTags(const QString& SourcePath, const TagStore::Fallback& fallback) {
  CurrentTags = TCommonTagsData{};
  CurrentTags = fallback ? Store.ReadWith(SourcePath, fallback) : Store.Read(SourcePath);
  // Only a path that is a file looks for a folder cover; the scaling below applies to embedded and
  // folder covers alike.
  if (CurrentTags.Cover.IsEmpty() && QFileInfo(SourcePath).isFile())
    CurrentTags.Cover = FolderCover(SourcePath);
  if (Images && CoverMaxPixels > 0 && !CurrentTags.Cover.IsEmpty())
    CurrentTags.Cover = Images->FitWithin(CurrentTags.Cover, CoverMaxPixels);
}

bool TTagTransfer::WriteOutputTags(const QString& Path) { return Store.Write(Path, CurrentTags); }

}  // namespace vorlind
