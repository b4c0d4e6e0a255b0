#pragma once
// Comparisons of names kept as bytes: the one that follows the user's locale (collation), and
// the ASCII one for names that are not text. Where a character begins and ends is never the
// locale's business: names are read as UTF-8 (platform/name_text.h).

#include <string>
#include <string_view>

namespace orvane::locale_text {

// True when `a` and `b` are the same bytes once ASCII letters are folded to lower case; other
// bytes must match exactly. For names that are not text in any locale.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

// Compares ignoring case under the user's locale (user_collation.h) the names read
// as UTF-8: <0, 0, >0. Equal bytes always compare 0; names with bytes that are not UTF-8 and
// that collate equal are told apart by those bytes alone.
int CompareIgnoringCase(const std::string& a, const std::string& b);

}  // namespace orvane::locale_text
