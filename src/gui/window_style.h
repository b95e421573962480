#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace vorlind {

// The background every window of the program shares.
inline const QColor kWindowColour(208, 220, 235);

// A font by family and pixel height. A family the system lacks falls back to a sans font of
// Arial's narrow metrics where one is installed (the windows' texts were measured for Tahoma),
// else to the system's sans font.
inline QFont WindowFont(const QString& family, int pixelHeight) {
  QFont font(family);
  font.setFamilies({family, QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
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
