#include "backends/image/qimage_cover_images.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace vorlind {

TCoverArt QImageCoverImages::FitWithin(const TCoverArt& cover, int maxPixels) {
  if (maxPixels <= 0 || cover.IsEmpty()) return cover;
  QByteArray data = cover.Data;
  QBuffer input(&data);
  input.open(QIODevice::ReadOnly);
  QImageReader reader(&input);
  // The header alone tells the size: a cover that fits is not decoded at all.
  const QSize size = reader.size();
  if (size.isValid() && size.width() <= maxPixels && size.height() <= maxPixels) return cover;
  const bool png = reader.format() == "png";
  const QImage image = reader.read();
  if (image.isNull() || (image.width() <= maxPixels && image.height() <= maxPixels)) return cover;

  const QImage scaled =
      image.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  TCoverArt fitted;
  QBuffer output(&fitted.Data);
  output.open(QIODevice::WriteOnly);
  QImageWriter writer(&output, png ? "png" : "jpeg");
  if (!png) writer.setQuality(90);
  // JPEG has no transparency: a picture that had some (a GIF, say) is laid on white.
  QImage toWrite = scaled;
  if (!png && scaled.hasAlphaChannel()) {
    toWrite = QImage(scaled.size(), QImage::Format_RGB32);
    toWrite.fill(Qt::white);
    QPainter painter(&toWrite);
    painter.drawImage(0, 0, scaled);
  }
  if (!writer.write(toWrite)) return cover;
  fitted.MimeType = png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
  return fitted;
}

}  // namespace vorlind
