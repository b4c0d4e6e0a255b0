#pragma once
// The one notion of text for names kept as bytes: UTF-8, as the rest of the desktop reads file
// names, whatever the process's locale says. A byte that does not begin a well-formed UTF-8
// sequence (a stray continuation byte, a sequence cut short, an overlong form, a surrogate, a
// value beyond U+10FFFF) is a character of its own, so every byte string splits into
// characters and no byte is ever lost. The character rules of track names and the text the
// window shows both walk names this way, so they always agree on where a character ends.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::name_text {

// One character of a name: `length` bytes starting where it was read. `stray` marks a single
// byte that is not UTF-8; otherwise `codePoint` is the character's value.
struct Character {
  std::size_t length;
  char32_t codePoint;
  bool stray;
};

// The character that starts at byte `at` (at < bytes.size()).
Character CharacterStartingAt(std::string_view bytes, std::size_t at);

// Byte lengths of the characters of `bytes`; they always add up to bytes.size().
std::vector<std::size_t> CharacterLengths(const std::string& bytes);

// The first `count` characters of `bytes` (all of it when it is shorter).
std::string FirstCharacters(const std::string& bytes, std::size_t count);

std::size_t CharacterCount(const std::string& bytes);

// The character at index `index` (as bytes), or "" when there is none.
std::string CharacterAt(const std::string& bytes, std::size_t index);

// The name as text (UTF-16): each character decoded, each stray byte shown as U+FFFD. When
// `allText` is given, it tells whether no byte was stray.
std::u16string DecodeName(std::string_view bytes, bool* allText = nullptr);

}  // namespace orvane::name_text
