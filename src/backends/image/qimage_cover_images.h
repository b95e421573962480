#pragma once

#include "core/ports.h"

namespace vorlind {

// Cover scaling with QImage (Qt Gui; needs no QGuiApplication). Main thread only, as the core.
class QImageCoverImages : public CoverImages {
 public:
  TCoverArt FitWithin(const TCoverArt& cover, int maxPixels) override;
};

}  // namespace vorlind
