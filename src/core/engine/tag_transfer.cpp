#include "core/engine/tag_transfer.h"

namespace vorlind {

TTagTransfer::TTagTransfer(TagStore& store) : Store(store) {}

void TTagTransfer::ReadSourceTags(const QString& SourcePath) {
  CurrentTags = TCommonTagsData{};
  CurrentTags = Store.Read(SourcePath);
}

bool TTagTransfer::WriteOutputTags(const QString& Path) { return Store.Write(Path, CurrentTags); }

}  // namespace vorlind
