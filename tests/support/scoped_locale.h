#pragma once
// Switches the C library's locale for one test and restores the former one afterwards.

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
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

// A test that runs once under each locale a rule on names must not depend on: the plain C
// locale, where the C library takes every byte for a character, and a UTF-8 one. Instantiate
// with INSTANTIATE_TEST_SUITE_P(Locales, <suite>, EachLocale(), LocaleName).
class EachLocaleTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    locale_.emplace(GetParam());
    ASSERT_TRUE(locale_->ok()) << "no " << GetParam() << " locale";
  }
  void TearDown() override { locale_.reset(); }

 private:
  std::optional<ScopedLocale> locale_;
};

inline auto EachLocale() {
  return testing::Values("C", kUtf8Locale);
}

// "C", "C_UTF_8": the locale as a test name.
inline std::string LocaleName(const testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (c == '.' || c == '-') c = '_';
  return name;
}

}  // namespace orvane::test
