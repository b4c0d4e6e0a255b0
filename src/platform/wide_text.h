#pragma once
// Names as the wide Windows API takes them. Inside, every name is UTF-8 bytes, as in the rest of
// the program; the conversion happens here, at the calls into the system, and nowhere else.

#include <string>
#include <string_view>

namespace orvane::wide_text {

// The name read as UTF-8 (name_text.h), as UTF-16; a byte that is not UTF-8 becomes U+FFFD,
// so a name with one denotes no file.
std::wstring WideFromName(std::string_view bytes);

// A name the system gave, as UTF-8. A lone surrogate half (which no well-formed name holds)
// becomes U+FFFD.
std::string NameFromWide(std::wstring_view text);

}  // namespace orvane::wide_text
