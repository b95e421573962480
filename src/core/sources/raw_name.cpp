#include "core/sources/raw_name.h"

#include <QStringDecoder>
#include <cstddef>

namespace vorlind {
namespace {

// Length of the well-formed UTF-8 sequence at the start of bytes (not empty), or 0.
std::size_t SequenceLength(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The second byte's range also rules out overlong forms, surrogates and code points past
  // U+10FFFF, which Qt would replace as well.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (byte(i) < low || byte(i) > high) return 0;
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

}  // namespace

bool IsValidUtf8(std::string_view rawBytes) {
  while (!rawBytes.empty()) {
    const std::size_t length = SequenceLength(rawBytes);
    if (length == 0) return false;
    rawBytes.remove_prefix(length);
  }
  return true;
}

QString DecodedName(std::string_view rawBytes) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder(QByteArrayView(rawBytes.data(), static_cast<qsizetype>(rawBytes.size())));
}

QString EscapedName(std::string_view rawBytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  QString shown;
  std::size_t valid = 0;  // start of the pending run of well-formed text
  std::size_t i = 0;
  const auto flush = [&] { shown += DecodedName(rawBytes.substr(valid, i - valid)); };
  while (i < rawBytes.size()) {
    const std::size_t length = SequenceLength(rawBytes.substr(i));
    if (length > 0) {
      i += length;
      continue;
    }
    flush();
    // One byte at a time: the bytes after a broken lead are escaped or read on their own.
    const auto byte = static_cast<unsigned char>(rawBytes[i]);
    shown += QLatin1String("\\x") + QLatin1Char(kHex[byte >> 4]) + QLatin1Char(kHex[byte & 0xF]);
    valid = ++i;
  }
  flush();
  return shown;
}

}  // namespace vorlind
