#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace vorlind {

class THLLabel;

// "About LAME": credits the MP3 encoder the program runs, with the version of that very program
// (plugins/lame in the program folder). Closing it hides it and tells the owner through Closed.
class TfmAboutLame : public QDialog {
  Q_OBJECT

 public:
  // lameProgram: the encoder asked for its version (plugins/lame of the running program).
  TfmAboutLame(const QWidget* centreOver, const QString& lameProgram);

  QLabel* VersionLabel() const { return lbLameVersion_; }
  QPushButton* OkButton() const { return btnOK_; }

  // The version in the first line of "lame --version" ("LAME 64bits version 3.100 (...)" gives
  // "3.100"); the whole first line when it names no version; empty when there is no output.
  static QString VersionFromOutput(const QString& output);
  // Runs the program with --version; empty when it does not start or says nothing.
  static QString AskVersion(const QString& lameProgram);

 signals:
  void Closed();

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* lbLameVersion_ = nullptr;
  QPushButton* btnOK_ = nullptr;
};

}  // namespace vorlind
