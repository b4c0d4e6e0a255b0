/*
 * Converts names in both directions, decoding with DecodeName and encoding with
 * WideCharToMultiByte.
 */
#include "platform/wide_text.h"

#include <windows.h>

#include "platform/name_text.h"

namespace orvane::wide_text {

std::wstring WideFromName(std::string_view bytes) {
  const std::u16string text = name_text::DecodeName(bytes);
  // wchar_t is 16 bits on Windows, so each code unit carries over unchanged.
  return std::wstring(text.begin(), text.end());
}

std::string NameFromWide(std::wstring_view text) {
  // WideCharToMultiByte treats a length of 0 as an error.
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // With no output buffer the call only counts the bytes needed.
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string name(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, name.data(), bytes, nullptr, nullptr);
  return name;
}

}  // namespace orvane::wide_text
