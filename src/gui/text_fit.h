#pragma once

#include <QStringList>

class QComboBox;
class QWidget;

namespace vorlind {

// The layout was measured for narrow sans fonts (Tahoma, Arial, Liberation Sans). With a wider
// stand-in a caption could be cut or run into its neighbour; then its font shrinks, a pixel at a
// time, until the caption fits. Positions and sizes never change, except that a label sized to
// its text is cut back so that it ends before its right-hand neighbour.

// Fits every caption under root: labels, check boxes, buttons, group box titles and the items of
// lists. A widget whose property "vorlindFreeText" is true (a scrolling name, a status line) is
// left alone.
void FitCaptions(QWidget* root);

// Fits a list's font so that every one of texts shows whole in its field (items set later).
void FitListItems(QComboBox* list, const QStringList& texts);

}  // namespace vorlind
