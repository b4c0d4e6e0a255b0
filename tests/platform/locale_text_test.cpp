#include "platform/locale_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_locale.h"

namespace orvane::locale_text {
namespace {

int Sign(int value) {
  return (value > 0) - (value < 0);
}

struct CompareCase {
  const char* a;
  const char* b;
  int sign;
};

// The comparison reads names as UTF-8 whatever the C library's locale says.
class CompareIgnoringCaseInEachLocale : public test::EachLocaleTest {};
INSTANTIATE_TEST_SUITE_P(Locales, CompareIgnoringCaseInEachLocale, test::EachLocale(),
                         test::LocaleName);

TEST_P(CompareIgnoringCaseInEachLocale, OrdersIgnoringCase) {
  const CompareCase cases[] = {
      {"abc", "abc", 0},
      {"abc", "ABC", 0},
      {"Abc_01", "aBC_01", 0},
      {"\xc3\x84"
       "bc",
       "\xc3\xa4"
       "BC",
       0},  // Äbc, äBC
      {"abc_01", "abc_02", -1},
      {"ABC_02", "abc_01", 1},
      {"abc_01", "ABC_02", -1},
      {"abc", "abcd", -1},
      {"", "a", -1},
      {"abc_\xe9\xff", "abc_\xe9\xff", 0},  // the same bytes, not text
      {"ABC_\xe9", "abc_\xe9", 0},          // not text: ASCII letters still fold
      {"\xc3\xa4"
       "bc_0",
       "\xc3\x84"
       "BC_1",
       -1},  // äbc_0, ÄBC_1
      {"\xc3\xa4"
       "\xe9",
       "\xc3\x84"
       "\xe9",
       0},  // ä and Ä fold alike also beside a byte that is not text
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(Sign(CompareIgnoringCase(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(CompareIgnoringCase(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST_P(CompareIgnoringCaseInEachLocale, KeepsNamesThatAreNotTextApart) {
  // Both decode to "ab" and a replacement character; as names they are different.
  const int order = CompareIgnoringCase("ab\xe9", "ab\xff");
  EXPECT_NE(order, 0);
  EXPECT_EQ(Sign(CompareIgnoringCase("ab\xff", "ab\xe9")), -Sign(order));
}

TEST(CompareIgnoringCase, SortsAGroupInNameOrder) {
  std::vector<std::string> names = {"abc_03", "ABC_01", "abc_10", "Abc_02"};
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return CompareIgnoringCase(a, b) < 0;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"ABC_01", "Abc_02", "abc_03", "abc_10"}));
}

TEST(CompareIgnoringCase, WorksOnSeveralThreads) {
  int results[2] = {1, 1};
  std::thread first([&] { results[0] = CompareIgnoringCase("abc_01", "ABC_01"); });
  std::thread second([&] { results[1] = CompareIgnoringCase("XYZ", "xyz"); });
  first.join();
  second.join();
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
}

}  // namespace
}  // namespace orvane::locale_text
