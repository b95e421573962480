#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace vorlind {

// The background every window of the program shares.
inline const QColor kWindowColour(208, 220, 235);

// A font by family and pixel height. A family the system lacks falls back to Arial or its
// metric twin Liberation Sans (package fonts-liberation2), for whose metrics the layout was
// measured; then to other sans fonts, whose wider captions FitCaptions shrinks to fit.
inline QFont WindowFont(const QString& family, int pixelHeight) {
  QFont font(family);
  font.setFamilies({family, QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  return font;
}

inline void ApplyWindowStyle(QWidget* window, const QFont& font) {
  QPalette colours = window->palette();
  colours.setColor(QPalette::Window, kWindowColour);
  window->setPalette(colours);
  window->setAutoFillBackground(true);
  window->setFont(font);
}

}  // namespace vorlind
