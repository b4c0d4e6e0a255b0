#include "platform/locale_text.h"

#include <algorithm>

#include "platform/name_text.h"
#include "platform/user_collation.h"

namespace orvane::locale_text {

namespace {

int AsciiFolded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'A' && byte <= 'Z') ? byte - 'A' + 'a' : byte;
}

// The bytes of `name` that are not UTF-8, in order.
std::string StrayBytes(const std::string& name) {
  std::string stray;
  for (std::size_t at = 0; at < name.size();) {
    const name_text::Character character = name_text::CharacterStartingAt(name, at);
    if (character.stray) stray += name[at];
    at += character.length;
  }
  return stray;
}

}  // namespace

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiFolded(x) == AsciiFolded(y); });
}

int CompareIgnoringCase(const std::string& a, const std::string& b) {
  if (a == b) return 0;
  bool textA = false, textB = false;
  const int order =
      CollateIgnoringCase(name_text::DecodeName(a, &textA), name_text::DecodeName(b, &textB));
  if (order != 0) return order < 0 ? -1 : 1;
  if (textA && textB) return 0;
  // Bytes that are not text all decode to the same replacement character; their own values
  // keep such names apart.
  const int stray = StrayBytes(a).compare(StrayBytes(b));
  return (stray > 0) - (stray < 0);
}

}  // namespace orvane::locale_text
