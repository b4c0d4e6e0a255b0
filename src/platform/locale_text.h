#pragma once
// Text rules that follow the user's locale, over names kept as bytes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::locale_text {

// Byte lengths of the characters of `bytes` in the locale's multibyte encoding (UTF-8 in a
// UTF-8 locale). A byte that does not start a valid character counts as a character of its own,
// so every byte string splits, and the lengths always add up to bytes.size().
std::vector<std::size_t> CharacterLengths(const std::string& bytes);

// The first `count` characters of `bytes` (all of it when it is shorter).
std::string FirstCharacters(const std::string& bytes, std::size_t count);

std::size_t CharacterCount(const std::string& bytes);

// The character at index `index` (as bytes), or "" when there is none.
std::string CharacterAt(const std::string& bytes, std::size_t index);

// True when `a` and `b` are the same bytes once ASCII letters are folded to lower case; other
// bytes must match exactly. For names that are not text in any locale.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

// Compares ignoring case under the user's locale (QCollator, case-insensitive): <0, 0, >0.
// Equal bytes always compare 0.
int CompareIgnoringCase(const std::string& a, const std::string& b);

}  // namespace orvane::locale_text
