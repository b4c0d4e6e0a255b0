#pragma once
// A name kept as bytes, as Qt text: for case folding, collation and display.

#include <QString>

#include <string>
#include <string_view>

#include "platform/name_text.h"

namespace orvane::name_text {

// The name read as UTF-8 (DecodeName), every character kept. Not through
// QString::fromStdU16String or fromUtf8: both take a leading U+FEFF for a byte order mark and
// drop it, and a name that begins with one would then match, sort and show as the name without.
inline QString NameAsQString(std::string_view bytes, bool* allText = nullptr) {
  const std::u16string text = DecodeName(bytes, allText);
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace orvane::name_text
