/*
 * Builds a version label's caption from a four-value record, which defaults to the compiled-in
 * version values. VersionString picks the first non-empty value, e.g. {"", "x", "y"} gives "x".
 * ShowVersion prefixes that value with PreText.
 */
#include "gui/ver_label.h"

#include "version_info.h"

namespace vorlind {

TmVerLabel::TmVerLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

QStringList TmVerLabel::CompiledVersionRecord() {
  return {QString::fromUtf8(version::kFileVersion), QString::fromUtf8(version::kLegalCopyright),
          QString::fromUtf8(version::kProductName), QString::fromUtf8(version::kProductVersion)};
}

QString TmVerLabel::VersionString(const QStringList& record) {
  for (const QString& value : record)
    if (!value.isEmpty()) return value;
  return {};
}

bool TmVerLabel::ShowVersion() {
  const QString version = VersionString(record_);
  setText(preText_ + version);
  // An empty version still leaves PreText alone as the caption.
  return !version.isEmpty();
}

QString TmVerLabel::About() const {
  return QStringLiteral("TmVerLabel 1.0 for Vorlind, (C) Kestrune");
}

}  // namespace vorlind
