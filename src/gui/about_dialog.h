#pragma once

#include <QDialog>

class QPushButton;

namespace vorlind {

class THLLabel;
class TmVerLabel;

// "About...": the product's name, icon and version, with links to the maker's site and support
// mail. Closing it fades it out, hides it and puts the opacity back to full; then Closed tells
// the owner (who disabled the main window) to enable it again. Not destroyed by closing.
class TfmAbout : public QDialog {
  Q_OBJECT

 public:
  // centreOver: the window it opens centred on; it is not the parent, so that disabling the
  // main window leaves the dialog usable; it is the dialog's owner for the window manager.
  explicit TfmAbout(const QWidget* centreOver);

  TmVerLabel* VersionLabel() const { return mVerLabel1_; }
  THLLabel* WebLink() const { return HLLabel1_; }
  THLLabel* MailLink() const { return HLLabel3_; }
  QPushButton* OkButton() const { return OKButton_; }

 signals:
  void Closed();

 public slots:
  void reject() override;  // Escape closes like the OK button: with the fade

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TmVerLabel* mVerLabel1_ = nullptr;
  THLLabel* HLLabel1_ = nullptr;
  THLLabel* HLLabel3_ = nullptr;
  QPushButton* OKButton_ = nullptr;
};

}  // namespace vorlind
