#pragma once

// Text between Qt and TagLib, whole and in Unicode.
#include <taglib/tbytevector.h>
#include <taglib/tstring.h>

#include <QByteArray>
#include <QString>
#include <array>
#include <utility>

#include "core/ports.h"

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

// Six of the seven values under their property names; the track goes with its total, which each
// format writes its own way.
inline std::array<std::pair<const char*, QString>, 6> PlainValues(const TCommonTagsData& tags) {
  return {{{"TITLE", tags.Title},
           {"ARTIST", tags.Artist},
           {"ALBUM", tags.Album},
           {"GENRE", tags.Genre},
           {"DATE", tags.Year},
           {"COMMENT", tags.Comment}}};
}

}  // namespace vorlind
