#include "platform/user_collation.h"

#include <windows.h>

namespace orvane::locale_text {

int CollateIgnoringCase(const std::u16string& a, const std::u16string& b) {
  // The user's locale, as the system's own lists sort names, case ignored.
  const int order = CompareStringEx(
      LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, reinterpret_cast<const wchar_t*>(a.data()),
      static_cast<int>(a.size()), reinterpret_cast<const wchar_t*>(b.data()),
      static_cast<int>(b.size()), nullptr, nullptr, 0);
  // 0 is a failure (a name too long for an int): such names compare by their code units.
  if (order == 0) return a.compare(b);
  return order - CSTR_EQUAL;
}

}  // namespace orvane::locale_text
