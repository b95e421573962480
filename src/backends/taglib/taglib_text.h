#pragma once

// Text between Qt and TagLib, whole and in Unicode.
#include <taglib/tbytevector.h>
#include <taglib/tstring.h>

#include <QByteArray>
#include <QString>

namespace vorlind {

inline TagLib::String ToTag(const QString& text) {
  return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

inline QString FromTag(const TagLib::String& text) {
  return QString::fromStdString(text.to8Bit(true));
}

inline QByteArray FromBytes(const TagLib::ByteVector& bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline TagLib::ByteVector ToBytes(const QByteArray& bytes) {
  return TagLib::ByteVector(bytes.constData(), static_cast<unsigned int>(bytes.size()));
}

}  // namespace vorlind
