#include "platform/locale_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "support/scoped_locale.h"

namespace orvane::locale_text {
namespace {

using Lengths = std::vector<std::size_t>;

class Utf8Text : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(locale_.ok()) << "no " << test::kUtf8Locale << " locale"; }
  test::ScopedLocale locale_{test::kUtf8Locale};
};

struct SplitCase {
  const char* bytes;
  Lengths lengths;
};

TEST_F(Utf8Text, SplitsIntoCharacters) {
  const SplitCase cases[] = {
      {"", {}},
      {"abc_01", {1, 1, 1, 1, 1, 1}},
      {"\xc3\xa4"
       "bc_01",
       {2, 1, 1, 1, 1, 1}},  // äbc_01
      {"\xe2\x82\xac"
       "x",
       {3, 1}},                              // €x
      {"\xf0\x9f\x8e\xb5", {4}},             // a four-byte character
      {"abc_\xe9\xff", {1, 1, 1, 1, 1, 1}},  // not UTF-8: a byte each
      {"\xe2\x82", {1, 1}},                  // cut short
      {"\xc3\xa4\xc3", {2, 1}},              // cut short at the end
      {"\x80"
       "a",
       {1, 1}},  // a lone continuation byte
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(CharacterLengths(c.bytes), c.lengths) << c.bytes;
    EXPECT_EQ(CharacterCount(c.bytes), c.lengths.size()) << c.bytes;
  }
}

TEST_F(Utf8Text, EmbeddedNulIsOneCharacter) {
  EXPECT_EQ(CharacterLengths(std::string("a\0b", 3)), (Lengths{1, 1, 1}));
}

TEST_F(Utf8Text, FirstCharactersAndCharacterAt) {
  const std::string name =
      "\xc3\xa4"
      "bc_01";  // äbc_01
  EXPECT_EQ(FirstCharacters(name, 3),
            "\xc3\xa4"
            "bc");
  EXPECT_EQ(FirstCharacters(name, 0), "");
  EXPECT_EQ(FirstCharacters(name, 6), name);
  EXPECT_EQ(FirstCharacters(name, 50), name);
  EXPECT_EQ(FirstCharacters("ab", 3), "ab");
  EXPECT_EQ(CharacterAt(name, 0), "\xc3\xa4");
  EXPECT_EQ(CharacterAt(name, 3), "_");
  EXPECT_EQ(CharacterAt(name, 5), "1");
  EXPECT_EQ(CharacterAt(name, 6), "");
  EXPECT_EQ(CharacterAt("", 0), "");
  EXPECT_EQ(FirstCharacters("\xe9\xff\xfe\xfd", 3), "\xe9\xff\xfe");
}

TEST(CLocaleText, EveryByteIsACharacter) {
  test::ScopedLocale locale("C");
  ASSERT_TRUE(locale.ok());
  EXPECT_EQ(CharacterCount("\xc3\xa4"
                           "bc_01"),
            7u);
  EXPECT_EQ(FirstCharacters("\xc3\xa4"
                            "bc_01",
                            3),
            "\xc3\xa4"
            "b");
  EXPECT_EQ(CharacterAt("\xc3\xa4"
                        "bc_01",
                        4),
            "_");
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

struct CompareCase {
  const char* a;
  const char* b;
  int sign;
};

TEST(CompareIgnoringCase, OrdersIgnoringCase) {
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
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(Sign(CompareIgnoringCase(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(CompareIgnoringCase(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(CompareIgnoringCase, KeepsNamesThatAreNotTextApart) {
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
