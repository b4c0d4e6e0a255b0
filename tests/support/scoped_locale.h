#pragma once
// Switches the C library's locale for one test and restores the former one afterwards.

#include <clocale>
#include <string>

namespace orvane::test {

class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) : former_(std::setlocale(LC_ALL, nullptr)) {
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, former_.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  bool ok() const { return ok_; }

 private:
  std::string former_;
  bool ok_ = false;
};

// Every Debian system has this UTF-8 locale.
inline constexpr char kUtf8Locale[] = "C.UTF-8";

}  // namespace orvane::test
