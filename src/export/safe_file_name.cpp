/*
 * Walks a byte name one character at a time, replacing what a file name or a tag's text cannot
 * hold.
 */
#include "export/safe_file_name.h"

#include <cstring>

#include "platform/name_text.h"

namespace orvane {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool Forbidden(char32_t c) {
  // The 0x80 test must precede the cast: U+012F cut to a char would be 0x2F, a '/'.
  return c < 0x20 || c == 0x7f || (c < 0x80 && std::strchr("<>:\"/\\|?*", static_cast<char>(c)));
}

}  // namespace

std::string SafeFileName(const std::string& name, std::size_t maxBytes) {
  std::string safe;
  for (std::size_t at = 0; at < name.size();) {
    const name_text::Character c = name_text::CharacterStartingAt(name, at);
    std::string piece;
    // Two hex digits, high half first: a stray byte 0xE9 becomes "%E9".
    if (c.stray) {
      const auto byte = static_cast<unsigned char>(name[at]);
      piece = {'%', kHex[byte >> 4], kHex[byte & 15]};
    } else if (Forbidden(c.codePoint) || (safe.empty() && c.codePoint == '.')) {
      piece = "_";
    } else {
      piece = name.substr(at, c.length);
    }
    // A piece goes in whole or not at all, so neither a character nor a "%XX" is split.
    if (safe.size() + piece.size() > maxBytes) break;
    safe += piece;
    at += c.length;
  }
  // Done after the cut, which may itself leave a dot or blank last; swapping one byte for one
  // keeps the length.
  if (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.back() = '_';
  return safe.empty() ? "_" : safe;
}

std::string NameAsText(const std::string& name) {
  std::string text;
  for (std::size_t at = 0; at < name.size();) {
    const name_text::Character c = name_text::CharacterStartingAt(name, at);
    text += c.stray ? std::string(kReplacement) : name.substr(at, c.length);
    at += c.length;
  }
  return text;
}

}  // namespace orvane
