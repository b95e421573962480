/*
 * Builds the fixed-size "About LAME" window with a drawn picture, the encoder's version, a home
 * page link and an OK button. The version comes from running the given program with --version
 * inside the constructor, so construction can wait up to about 11 seconds: 5 s to start, 5 s to
 * finish and 1 s after a kill. VersionFromOutput turns that output into the shown text. OK, Escape
 * and any other close all pass through closeEvent, which emits Closed.
 */
#include "gui/about_lame_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

#include "gui/artwork.h"
#include "gui/hl_label.h"
#include "gui/text_fit.h"
#include "gui/web_links.h"
#include "gui/window_owner.h"
#include "gui/window_style.h"

namespace vorlind {

// No widget parent is given. CustomizeWindowHint with only WindowTitleHint asks for a title bar
// without the usual system buttons.
TfmAboutLame::TfmAboutLame(const QWidget* centreOver, const QString& lameProgram)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("About LAME"));
  setObjectName(QStringLiteral("fmAboutLame"));
  ApplyWindowStyle(this, WindowFont(QStringLiteral("Tahoma"), 11));
  setFixedSize(207, 180);

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Image1"));
  picture->setGeometry(5, 5, 196, 105);
  picture->setPixmap(TArtwork::LamePicture());

  auto* uses = new QLabel(QStringLiteral("Vorlind uses LAME "), this);
  uses->setObjectName(QStringLiteral("Label1"));
  uses->move(20, 116);
  uses->adjustSize();

  const QString version = AskVersion(lameProgram);
  lbLameVersion_ = new QLabel(version.isEmpty() ? QStringLiteral("(not found)") : version, this);
  lbLameVersion_->setObjectName(QStringLiteral("lbLameVersion"));
  // The version sits at x 142 unless the "uses" caption reaches past it. In that case it starts
  // one pixel after that caption's right edge, so a right edge of 150 gives x 151.
  lbLameVersion_->move(qMax(142, uses->geometry().right() + 1), 116);
  lbLameVersion_->adjustSize();

  auto* homeLabel = new QLabel(QStringLiteral("LAME Home Page: "), this);
  homeLabel->setObjectName(QStringLiteral("lblLameHPage"));
  homeLabel->move(9, 132);
  homeLabel->adjustSize();

  auto* link = new THLLabel(QString::fromLatin1(web_links::kLameCaption), this);
  link->setObjectName(QStringLiteral("HLLabel1"));
  link->setFont(WindowFont(QStringLiteral("Tahoma"), 12));
  link->SetLType(THLLabel::TLType::URL);
  link->SetTextColour(Qt::blue);
  link->SetFontColorIn(Qt::blue);
  link->SetFontColorOut(Qt::blue);
  link->setGeometry(qMax(98, homeLabel->geometry().right() + 1), 131, 100, 14);
  link->adjustSize();

  btnOK_ = new QPushButton(QStringLiteral("OK"), this);
  btnOK_->setObjectName(QStringLiteral("btnOK"));
  btnOK_->setGeometry(68, 151, 70, 25);
  btnOK_->setDefault(true);
  connect(btnOK_, &QPushButton::clicked, this, &TfmAboutLame::close);

  // Centres on centreOver's frame: with a frame centre of (500, 400), the 207 x 180 dialog's
  // top-left lands at (397, 311).
  if (centreOver) {
    QRect place(QPoint(0, 0), size());
    place.moveCenter(centreOver->frameGeometry().center());
    move(place.topLeft());
  }
  FitCaptions(this);
  SetOwnerWindow(this, centreOver);
}

// Only the first line is looked at, and the match ignores case. "lame version 3.99" gives "3.99".
// Empty output leaves an empty line with no match, so the result is empty.
QString TfmAboutLame::VersionFromOutput(const QString& output) {
  const QString firstLine = output.section(QLatin1Char('\n'), 0, 0).trimmed();
  static const QRegularExpression kVersion(QStringLiteral("\\bversion\\s+(\\S+)"),
                                           QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = kVersion.match(firstLine);
  return match.hasMatch() ? match.captured(1) : firstLine;
}

QString TfmAboutLame::AskVersion(const QString& lameProgram) {
  QProcess lame;
  // Merged channels mean version text written to stderr is read as well.
  lame.setProcessChannelMode(QProcess::MergedChannels);
  lame.start(lameProgram, {QStringLiteral("--version")});
  if (!lame.waitForStarted(5000)) return {};
  lame.closeWriteChannel();
  if (!lame.waitForFinished(5000)) {
    // A program still running after 5 s is killed, and whatever it printed before that is still
    // parsed.
    lame.kill();
    lame.waitForFinished(1000);
  }
  return VersionFromOutput(QString::fromLocal8Bit(lame.readAll()));
}

// Escape goes through close, so Closed is emitted just as it is for OK.
void TfmAboutLame::reject() { close(); }

void TfmAboutLame::closeEvent(QCloseEvent* event) {
  event->accept();
  emit Closed();
}

}  // namespace vorlind
