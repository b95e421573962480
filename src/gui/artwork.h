#pragma once

#include <QIcon>
#include <QPixmap>

namespace vorlind {

// The program's pictures, drawn for Vorlind in code (no image files to ship or to keep in step).
class TArtwork {
 public:
  static QIcon AppIcon();
  static QPixmap AppPicture(int size);
  static QPixmap ProcessPicture();           // BtnProcess, 24 x 24
  static QPixmap AddFilesPicture();          // 16 x 16
  static QPixmap AddFolderPicture();         // 16 x 16
  static QPixmap RemovePicture();            // 16 x 16
  static QPixmap SourcePicture();            // Image2 beside "Source :", 16 x 16
  static QPixmap FolderPicture();            // the destination field's browse button, 16 x 16
  static QPixmap ProductPicture(int index);  // toolbar buttons 0..2, 16 x 16
  static QPixmap LamePicture();              // the LAME dialog's picture, 196 x 105
};

}  // namespace vorlind
