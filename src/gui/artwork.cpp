/*
 * Draws every program picture with QPainter instead of loading image files. Each public method
 * gets a transparent canvas from Canvas, turns on smoothing and then builds its shapes, partly
 * from shared helpers for a note, a folder, a plus or minus badge and a dog-eared page. Later
 * drawing covers earlier drawing, so badges are drawn last. Nothing is cached, and each call
 * paints a new pixmap.
 */
#include "gui/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace vorlind {
namespace {

// A transparent pixmap at the screen's pixel ratio, drawn in logical coordinates.
QPixmap Canvas(int width, int height) {
  // The backing store is twice the logical size and its pixel ratio is fixed at 2. Callers draw in
  // logical units and get double the detail, so Canvas(16, 16) holds 32 x 32 pixels.
  QPixmap pixmap(width * 2, height * 2);
  pixmap.setDevicePixelRatio(2.0);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// Antialiasing keeps curves and diagonals smooth even at 16 pixels.
void Smooth(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

// An eighth note whose head is centred at (x, y), scaled by unit.
void DrawNote(QPainter& painter, qreal x, qreal y, qreal unit, const QColor& colour) {
  // The save/restore pair keeps the translate and the -20 degree tilt to the head alone. The stem
  // and flag are drawn in untilted coordinates.
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.translate(x, y);
  painter.rotate(-20);
  painter.drawEllipse(QRectF(-1.4 * unit, -1.0 * unit, 2.8 * unit, 2.0 * unit));
  painter.restore();
  painter.save();
  painter.setPen(QPen(colour, 0.55 * unit, Qt::SolidLine, Qt::FlatCap));
  // With unit 1 the stem stands 1.2 to the right of the head's centre and runs from 0.3 to 5.2
  // above it. The flag curves from the stem's top down to 1.8 above the head.
  const qreal stemX = x + 1.2 * unit;
  painter.drawLine(QPointF(stemX, y - 0.3 * unit), QPointF(stemX, y - 5.2 * unit));
  QPainterPath flag;
  flag.moveTo(stemX, y - 5.2 * unit);
  flag.cubicTo(stemX + 0.6 * unit, y - 3.6 * unit, stemX + 2.6 * unit, y - 3.6 * unit,
               stemX + 2.0 * unit, y - 1.8 * unit);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(flag);
  painter.restore();
}

// The back piece has a tab: it runs flat across 38% of the width at 15% down, slopes to 48% at 27%
// down, then spans the full width from there. The pen and brush are left set for the caller.
void DrawFolder(QPainter& painter, const QRectF& box) {
  const qreal w = box.width();
  const qreal h = box.height();
  QPainterPath back;
  back.moveTo(box.left(), box.top() + 0.15 * h);
  back.lineTo(box.left() + 0.38 * w, box.top() + 0.15 * h);
  back.lineTo(box.left() + 0.48 * w, box.top() + 0.27 * h);
  back.lineTo(box.right(), box.top() + 0.27 * h);
  back.lineTo(box.right(), box.bottom());
  back.lineTo(box.left(), box.bottom());
  back.closeSubpath();
  painter.setPen(QPen(QColor(150, 105, 20), 0.8));
  painter.setBrush(QColor(232, 184, 70));
  painter.drawPath(back);
  // The front panel covers the lower 60% of the box, hiding the back's lower part so only the tab
  // and a strip above the panel show.
  QLinearGradient front(box.topLeft(), box.bottomLeft());
  front.setColorAt(0, QColor(255, 226, 130));
  front.setColorAt(1, QColor(240, 190, 60));
  painter.setBrush(front);
  painter.drawRect(QRectF(box.left(), box.top() + 0.4 * h, w, 0.6 * h));
}

// The bar's half-length is 0.55 of the radius and its width is 0.45 of it, so radius 4 gives a bar
// 4.4 long and 1.8 thick. A plus adds the same bar upright; a minus keeps only the flat one.
void DrawBadge(QPainter& painter, const QPointF& centre, qreal radius, const QColor& colour,
               bool plus) {
  painter.setPen(QPen(colour.darker(140), 0.8));
  painter.setBrush(colour);
  painter.drawEllipse(centre, radius, radius);
  painter.setPen(QPen(Qt::white, radius * 0.45, Qt::SolidLine, Qt::FlatCap));
  const qreal arm = radius * 0.55;
  painter.drawLine(centre + QPointF(-arm, 0), centre + QPointF(arm, 0));
  if (plus) painter.drawLine(centre + QPointF(0, -arm), centre + QPointF(0, arm));
}

void DrawPage(QPainter& painter, const QRectF& box) {
  QPainterPath page;
  // The fold cuts the top-right corner diagonally. For a box 9 wide the cut is 3.15 across and
  // 3.15 down.
  const qreal fold = box.width() * 0.35;
  page.moveTo(box.topLeft());
  page.lineTo(box.right() - fold, box.top());
  page.lineTo(box.right(), box.top() + fold);
  page.lineTo(box.bottomRight());
  page.lineTo(box.bottomLeft());
  page.closeSubpath();
  painter.setPen(QPen(QColor(90, 110, 140), 0.8));
  painter.setBrush(QColor(250, 252, 255));
  painter.drawPath(page);
}

}  // namespace

QPixmap TArtwork::AppPicture(int size) {
  QPixmap pixmap = Canvas(size, size);
  QPainter painter(&pixmap);
  Smooth(painter);
  // Every coordinate is a fraction of s, so each size is drawn directly rather than scaled from
  // another.
  const qreal s = size;
  QLinearGradient sky(0, 0, 0, s);
  sky.setColorAt(0, QColor(86, 140, 210));
  sky.setColorAt(1, QColor(26, 62, 118));
  painter.setPen(QPen(QColor(18, 42, 80), s / 32));
  painter.setBrush(sky);
  // The rounded square is inset 4% on each side, with corners of radius 20%.
  painter.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);
  // A sound wave running into an arrow: music going from one form into another.
  painter.setPen(QPen(QColor(255, 196, 70), s * 0.07, Qt::SolidLine, Qt::RoundCap));
  QPainterPath wave;
  wave.moveTo(s * 0.14, s * 0.72);
  // Forty segments carry two sine cycles from 0.14s to 0.70s, with the swing shrinking linearly to
  // nothing. At t = 1 the line ends at height 0.72s, which is the middle of the arrow head drawn
  // next.
  for (int i = 1; i <= 40; ++i) {
    const qreal t = i / 40.0;
    wave.lineTo(s * (0.14 + 0.56 * t), s * (0.72 - 0.07 * std::sin(t * 4 * M_PI) * (1 - t)));
  }
  painter.drawPath(wave);
  QPainterPath head;
  head.moveTo(s * 0.70, s * 0.60);
  head.lineTo(s * 0.86, s * 0.72);
  head.lineTo(s * 0.70, s * 0.84);
  head.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 196, 70));
  painter.drawPath(head);
  // The note's unit is s/16, which is 2 at size 32.
  DrawNote(painter, s * 0.42, s * 0.46, s / 16, Qt::white);
  return pixmap;
}

QIcon TArtwork::AppIcon() {
  QIcon icon;
  // Each size gets its own pixmap, drawn at that size.
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(AppPicture(size));
  return icon;
}

QPixmap TArtwork::ProcessPicture() {
  QPixmap pixmap = Canvas(24, 24);
  QPainter painter(&pixmap);
  Smooth(painter);
  // The gradient's centre at (9, 8) sits up and to the left of the circle's centre at (12, 12), so
  // the highlight falls there.
  QRadialGradient glow(QPointF(9, 8), 14);
  glow.setColorAt(0, QColor(120, 210, 110));
  glow.setColorAt(1, QColor(30, 130, 40));
  painter.setPen(QPen(QColor(20, 90, 30), 1));
  painter.setBrush(glow);
  painter.drawEllipse(QRectF(1.5, 1.5, 21, 21));
  QPainterPath arrow;
  arrow.moveTo(9, 6.5);
  arrow.lineTo(17.5, 12);
  arrow.lineTo(9, 17.5);
  arrow.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPath(arrow);
  return pixmap;
}

QPixmap TArtwork::AddFilesPicture() {
  QPixmap pixmap = Canvas(16, 16);
  QPainter painter(&pixmap);
  Smooth(painter);
  DrawPage(painter, QRectF(2.5, 1.5, 9, 12));
  DrawNote(painter, 6, 10, 1.0, QColor(40, 80, 150));
  DrawBadge(painter, QPointF(11.5, 11.5), 4, QColor(50, 150, 60), true);
  return pixmap;
}

QPixmap TArtwork::AddFolderPicture() {
  QPixmap pixmap = Canvas(16, 16);
  QPainter painter(&pixmap);
  Smooth(painter);
  DrawFolder(painter, QRectF(0.5, 1.5, 13, 11));
  DrawBadge(painter, QPointF(11.5, 11.5), 4, QColor(50, 150, 60), true);
  return pixmap;
}

QPixmap TArtwork::RemovePicture() {
  QPixmap pixmap = Canvas(16, 16);
  QPainter painter(&pixmap);
  Smooth(painter);
  DrawPage(painter, QRectF(2.5, 1.5, 9, 12));
  // Passing false gives a minus.
  DrawBadge(painter, QPointF(11.5, 11.5), 4, QColor(200, 50, 40), false);
  return pixmap;
}

QPixmap TArtwork::SourcePicture() {
  QPixmap pixmap = Canvas(16, 16);
  QPainter painter(&pixmap);
  Smooth(painter);
  DrawFolder(painter, QRectF(0.5, 1.5, 15, 13));
  DrawNote(painter, 7, 11.5, 0.9, QColor(60, 40, 10));
  return pixmap;
}

QPixmap TArtwork::FolderPicture() {
  QPixmap pixmap = Canvas(16, 16);
  QPainter painter(&pixmap);
  Smooth(painter);
  DrawFolder(painter, QRectF(0.5, 2.5, 15, 11));
  return pixmap;
}

QPixmap TArtwork::ProductPicture(int index) {
  QPixmap pixmap = Canvas(16, 16);
  QPainter painter(&pixmap);
  Smooth(painter);
  // Index 0 draws a disc and 1 draws a tag. Every other value, negative ones included, draws the
  // speaker.
  switch (index) {
    case 0: {  // a disc
      QRadialGradient shine(QPointF(6, 5), 9);
      shine.setColorAt(0, QColor(235, 240, 250));
      shine.setColorAt(0.6, QColor(170, 190, 225));
      shine.setColorAt(1, QColor(200, 170, 220));
      painter.setPen(QPen(QColor(90, 100, 130), 0.8));
      painter.setBrush(shine);
      painter.drawEllipse(QRectF(1, 1, 14, 14));
      painter.setBrush(QColor(208, 220, 235));
      painter.drawEllipse(QRectF(6, 6, 4, 4));
      break;
    }
    case 1: {  // a price tag
      QPainterPath tag;
      tag.moveTo(1.5, 7);
      tag.lineTo(7, 1.5);
      tag.lineTo(14.5, 1.5);
      tag.lineTo(14.5, 9);
      tag.lineTo(9, 14.5);
      tag.closeSubpath();
      painter.setPen(QPen(QColor(150, 90, 20), 0.8));
      painter.setBrush(QColor(250, 200, 90));
      painter.drawPath(tag);
      painter.setBrush(Qt::white);
      painter.drawEllipse(QRectF(10, 3.5, 2.6, 2.6));
      break;
    }
    default: {  // a speaker with a play mark
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(50, 70, 110));
      QPainterPath speaker;
      speaker.moveTo(1.5, 5.5);
      speaker.lineTo(4.5, 5.5);
      speaker.lineTo(8.5, 2);
      speaker.lineTo(8.5, 14);
      speaker.lineTo(4.5, 10.5);
      speaker.lineTo(1.5, 10.5);
      speaker.closeSubpath();
      painter.drawPath(speaker);
      painter.setPen(QPen(QColor(40, 140, 60), 1.3, Qt::SolidLine, Qt::RoundCap));
      painter.setBrush(Qt::NoBrush);
      // Angles are in sixteenths of a degree. Each arc starts at -60 degrees and sweeps 120, so
      // both arcs open to the right of the speaker.
      painter.drawArc(QRectF(6, 4.5, 6, 7), -60 * 16, 120 * 16);
      painter.drawArc(QRectF(5.5, 2, 9.5, 12), -60 * 16, 120 * 16);
      break;
    }
  }
  return pixmap;
}

QPixmap TArtwork::LamePicture() {
  const int width = 196;
  const int height = 105;
  QPixmap pixmap = Canvas(width, height);
  QPainter painter(&pixmap);
  Smooth(painter);
  QLinearGradient night(0, 0, 0, height);
  night.setColorAt(0, QColor(28, 44, 80));
  night.setColorAt(1, QColor(60, 96, 150));
  painter.setPen(QPen(QColor(16, 28, 52), 1));
  painter.setBrush(night);
  painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 6, 6);
  // Three waves of falling height: sound being made smaller.
  const QColor waves[3] = {QColor(255, 196, 70), QColor(120, 200, 240), QColor(160, 230, 140)};
  // Wave w has baseline 70 + 9w, amplitude 14 - 4w and pen width 2.2 - 0.5w, giving 70/14/2.2,
  // 79/10/1.7 and 88/6/1.2. Each wave runs three sine cycles shifted by w radians, and its swing
  // falls to 40% at the right end.
  for (int w = 0; w < 3; ++w) {
    QPainterPath path;
    const qreal base = 70 + w * 9;
    const qreal amplitude = 14 - w * 4;
    path.moveTo(10, base);
    // x steps by 2 from 10 to 186, and the last point is included because 176 is even.
    for (int x = 10; x <= width - 10; x += 2) {
      const qreal t = (x - 10) / qreal(width - 20);
      path.lineTo(x, base - amplitude * std::sin(t * 6 * M_PI + w) * (1 - 0.6 * t));
    }
    painter.setPen(QPen(waves[w], 2.2 - w * 0.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
  }
  QFont title(QStringLiteral("Sans Serif"));
  title.setPixelSize(34);
  title.setBold(true);
  title.setLetterSpacing(QFont::AbsoluteSpacing, 3);
  painter.setFont(title);
  // A translucent black copy, 2 pixels right and down, is drawn first as a shadow under the white
  // title.
  painter.setPen(QColor(0, 0, 0, 90));
  painter.drawText(QRectF(2, 4, width, 44), Qt::AlignCenter, QStringLiteral("LAME"));
  painter.setPen(Qt::white);
  painter.drawText(QRectF(0, 2, width, 44), Qt::AlignCenter, QStringLiteral("LAME"));
  QFont subtitle(QStringLiteral("Sans Serif"));
  subtitle.setPixelSize(11);
  painter.setFont(subtitle);
  painter.setPen(QColor(210, 225, 245));
  painter.drawText(QRectF(0, 40, width, 16), Qt::AlignCenter,
                   QStringLiteral("the MP3 encoder in Vorlind"));
  return pixmap;
}

}  // namespace vorlind
