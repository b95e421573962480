#pragma once

#include <QString>
#include <string_view>

namespace vorlind {

// True when rawBytes is well-formed UTF-8 (no stray, truncated, overlong, surrogate or
// out-of-range sequence): exactly the names that survive a round trip through a QString path.
bool IsValidUtf8(std::string_view rawBytes);

// rawBytes decoded as UTF-8, each broken sequence as U+FFFD, keeping a leading byte order mark
// that QString::fromUtf8 would drop: for a valid name, the text that a Qt path needs.
QString DecodedName(std::string_view rawBytes);

// A raw file name or path shown readably: well-formed UTF-8 as text, every other byte as "\xNN"
// in upper-case hex, e.g. "caf\xE9.wav". For display only: the result need not name the file.
QString EscapedName(std::string_view rawBytes);

}  // namespace vorlind
