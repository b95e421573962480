#pragma once

#include <QColor>
#include <QLabel>
#include <QUrl>
#include <functional>

namespace vorlind {

// A label that behaves like a hyperlink: it takes FontColorIn while the mouse is over it and
// FontColorOut after it leaves, tells when the mouse enters and leaves, and on a click opens
// its own caption by its kind (Normal opens nothing and leaves the click to its owner).
class THLLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString About READ About WRITE SetAbout)

 public:
  enum class TLType : unsigned char { Normal = 0, URL = 1, Mail = 2, Exe = 3 };

  explicit THLLabel(const QString& caption, QWidget* parent = nullptr);

  TLType LType() const { return lType_; }
  // Normal gives a plain font; the other kinds an underlined one (bold or italic is dropped).
  void SetLType(TLType type);
  QColor FontColorIn() const { return fontColorIn_; }
  QColor FontColorOut() const { return fontColorOut_; }
  // Stored only: the text takes the colour when the mouse next enters or leaves.
  void SetFontColorIn(const QColor& colour) { fontColorIn_ = colour; }
  void SetFontColorOut(const QColor& colour) { fontColorOut_ = colour; }
  bool MouseIsOver() const { return mouseOver_; }
  // Sets the text colour now, as designed on the form.
  void SetTextColour(const QColor& colour);

  QString About() const;
  void SetAbout(const QString&) {}  // a fixed credit; assigning it has no effect

  // What the label's click opens (URL, Mail, Exe); the desktop's opener unless replaced.
  static QUrl TargetFor(TLType type, const QString& caption);
  std::function<void(const QUrl&)> Opener;

 signals:
  void Clicked();
  void MouseOver(THLLabel* sender);
  void MouseOut(THLLabel* sender);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TLType lType_ = TLType::Normal;
  QColor fontColorIn_ = Qt::yellow;
  QColor fontColorOut_ = Qt::black;
  bool mouseOver_ = false;
};

}  // namespace vorlind
