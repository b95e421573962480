/*
 * Gives gtest a readable form of TCommonTagsData so failed expectations print fields rather than
 * bytes; Comment and Title are cut to 40 characters with their full length in parentheses.
 */
#pragma once

// Readable gtest output for tag records (long values shortened).
#include <ostream>

#include "core/ports.h"
#include "support/qt_print.h"

namespace vorlind {

inline void PrintTo(const TCommonTagsData& tags, std::ostream* out) {
  *out << "{Album=" << tags.Album.toStdString() << " Artist=" << tags.Artist.toStdString()
       << " Comment=" << tags.Comment.left(40).toStdString() << "... (" << tags.Comment.size()
       << ") Genre=" << tags.Genre.toStdString() << " Title=" << tags.Title.left(40).toStdString()
       << "... (" << tags.Title.size() << ") Year=" << tags.Year.toStdString()
       << " Track=" << tags.Track.toStdString();
  // Each extra key prints its values joined by " | ", cut to 40 characters.
  for (auto it = tags.Extra.cbegin(); it != tags.Extra.cend(); ++it)
    *out << " " << it.key().toStdString() << "=" << it.value().join(" | ").left(40).toStdString();
  *out << " Cover=" << tags.Cover.MimeType.toStdString() << " (" << tags.Cover.Data.size()
       << " bytes)}";
}

}  // namespace vorlind
