#pragma once
// The user's locale's comparison of text, ignoring case: the one place where the platform's
// collation is asked (locale_text.h builds the comparison of names on it).

#include <string>

namespace orvane::locale_text {

// <0, 0 or >0 as `a` sorts before, with or after `b` under the user's locale, case ignored.
int CollateIgnoringCase(const std::u16string& a, const std::u16string& b);

}  // namespace orvane::locale_text
