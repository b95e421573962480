#pragma once

#include <QLabel>
#include <QStringList>

namespace vorlind {

// A label that shows PreText followed by the program's version when asked (ShowVersion). The
// version is the first value found among FileVersion, LegalCopyright, ProductName and
// ProductVersion of the version record compiled into the program.
class TmVerLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString About READ About WRITE SetAbout)

 public:
  explicit TmVerLabel(QWidget* parent = nullptr);

  QString PreText() const { return preText_; }
  void SetPreText(const QString& text) { preText_ = text; }

  // Sets the caption; true when a version string was found.
  bool ShowVersion();

  // The four values in their order of search; an empty value counts as missing. Replaceable so
  // that a record without some values can be shown.
  void SetVersionRecord(const QStringList& fileProductValues) { record_ = fileProductValues; }
  static QStringList CompiledVersionRecord();
  static QString VersionString(const QStringList& record);

  QString About() const;
  void SetAbout(const QString&) {}  // a fixed credit; assigning it has no effect

 private:
  QString preText_ = QStringLiteral("Version: ");
  QStringList record_ = CompiledVersionRecord();
};

}  // namespace vorlind
