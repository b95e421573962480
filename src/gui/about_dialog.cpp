/*
 * Builds the fixed-size About box by hand: a raised panel with the program picture, its name, a
 * version label filled in by ShowVersion, two links for the home page and the support mail, and an
 * OK button. OK, Escape and any other close all end in closeEvent, which fades the window out
 * before hiding it and emits Closed.
 */
#include "gui/about_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "gui/artwork.h"
#include "gui/hl_label.h"
#include "gui/text_fit.h"
#include "gui/ver_label.h"
#include "gui/web_links.h"
#include "gui/window_owner.h"
#include "gui/window_style.h"

namespace vorlind {

TfmAbout::TfmAbout(const QWidget* centreOver)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("About..."));
  setObjectName(QStringLiteral("fmAbout"));
  ApplyWindowStyle(this, WindowFont(QStringLiteral("MS Sans Serif"), 11));
  setFixedSize(322, 200);
  setWindowOpacity(1.0);

  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setGeometry(8, 7, 305, 157);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(2);

  auto* icon = new QLabel(panel);
  icon->setObjectName(QStringLiteral("ProgramIcon"));
  icon->setGeometry(14, 39, 36, 55);
  icon->setPixmap(TArtwork::AppPicture(36));
  icon->setAlignment(Qt::AlignCenter);

  auto* name = new QLabel(QStringLiteral("Vorlind"), panel);
  name->setObjectName(QStringLiteral("ProductName"));
  name->setGeometry(57, 21, 190, 13);
  QFont bold = font();
  bold.setBold(true);
  name->setFont(bold);

  mVerLabel1_ = new TmVerLabel(panel);
  mVerLabel1_->setObjectName(QStringLiteral("mVerLabel1"));
  mVerLabel1_->setGeometry(109, 46, 87, 13);
  mVerLabel1_->setFont(bold);
  mVerLabel1_->setText(QStringLiteral("Version: 0.0.0.0"));
  mVerLabel1_->SetPreText(QStringLiteral("Version: "));

  const QFont linkFont = WindowFont(QStringLiteral("Tahoma"), 11);
  auto makeLink = [&](const QString& caption, THLLabel::TLType type, int x, int y, int w,
                      const char* objectName) {
    auto* link = new THLLabel(caption, panel);
    link->setObjectName(QString::fromLatin1(objectName));
    link->setGeometry(x, y, w, 13);
    link->setFont(linkFont);
    link->SetLType(type);
    link->SetTextColour(Qt::blue);
    link->SetFontColorIn(QColor(0, 0, 128));
    link->SetFontColorOut(Qt::blue);
    link->setAlignment(Qt::AlignCenter);
    // Room for the underline, which a system font may draw below the designed 13 pixels.
    link->resize(w, qMax(13, link->sizeHint().height()));
    return link;
  };
  HLLabel1_ = makeLink(QString::fromLatin1(web_links::kHomeCaption), THLLabel::TLType::URL, 75, 72,
                       155, "HLLabel1");
  HLLabel3_ = makeLink(QString::fromLatin1(web_links::kSupportMail), THLLabel::TLType::Mail, 62,
                       100, 180, "HLLabel3");

  OKButton_ = new QPushButton(QStringLiteral("OK"), this);
  OKButton_->setObjectName(QStringLiteral("OKButton"));
  OKButton_->setGeometry(126, 171, 70, 25);
  OKButton_->setDefault(true);
  connect(OKButton_, &QPushButton::clicked, this, &TfmAbout::close);

  // Called once the label's prefix is set, so the shown text replaces the placeholder version.
  mVerLabel1_->ShowVersion();

  // Centres the dialog on the other window's frame; without one, the system places it.
  if (centreOver) {
    QRect place(QPoint(0, 0), size());
    place.moveCenter(centreOver->frameGeometry().center());
    move(place.topLeft());
  }
  // Runs after every child exists, so all captions are seen.
  FitCaptions(this);
  SetOwnerWindow(this, centreOver);
}

// Escape would normally just hide the dialog; routing it to close gives it the fade and the Closed
// signal as well.
void TfmAbout::reject() { close(); }

void TfmAbout::closeEvent(QCloseEvent* event) {
  // The fade takes as long as 255 rounds of pending events, as on every machine before.
  for (int step = 254; step >= 0 && isVisible(); --step) {
    QCoreApplication::processEvents();
    setWindowOpacity(step / 255.0);
  }
  hide();
  // Full opacity is restored after hiding, so the next time the dialog is shown it is visible at
  // once.
  setWindowOpacity(1.0);
  event->accept();
  emit Closed();
}

}  // namespace vorlind
