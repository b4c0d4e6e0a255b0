#include "platform/name_text.h"

#include <gtest/gtest.h>

#include <QList>

#include "support/scoped_locale.h"

namespace orvane::name_text {
namespace {

using Lengths = std::vector<std::size_t>;

// Every case runs under each locale: the answers must be the same.
class NameText : public test::EachLocaleTest {};
INSTANTIATE_TEST_SUITE_P(Locales, NameText, test::EachLocale(), test::LocaleName);

struct SplitCase {
  std::string bytes;
  Lengths lengths;
  QString shown;  // what DecodeName makes of it
};

const QChar kStray = QChar::ReplacementCharacter;

TEST_P(NameText, SplitsIntoCharactersAndDecodesThemAlike) {
  const QString stray(kStray);
  const SplitCase cases[] = {
      {"", {}, ""},
      {"abc_01", {1, 1, 1, 1, 1, 1}, "abc_01"},
      {"\xc3\xa4"
       "bc_01",
       {2, 1, 1, 1, 1, 1},
       QString::fromUtf8("äbc_01")},
      {"\xe2\x82\xac"
       "x",
       {3, 1},
       QString::fromUtf8("€x")},
      {"\xf0\x9f\x8e\xb5", {4}, QString::fromUtf8("\xf0\x9f\x8e\xb5")},  // beyond U+FFFF
      {"\xf4\x8f\xbf\xbf", {4}, QString::fromUcs4(U"\U0010FFFF", 1)},    // the last character
      {std::string("a\0b", 3), {1, 1, 1}, QString(QChar(u'a')) + QChar(0) + QChar(u'b')},
      // Not UTF-8: a character per byte, each shown as the replacement character.
      {"abc_\xe9\xff", {1, 1, 1, 1, 1, 1}, "abc_" + stray + stray},
      {"\xe2\x82", {1, 1}, stray + stray},  // cut short
      {"\xe2\x82"
       "x",
       {1, 1, 1},
       stray + stray + "x"},
      {"\xc3\xa4\xc3", {2, 1}, QString::fromUtf8("ä") + stray},  // cut short at the end
      {"\x80"
       "a",
       {1, 1},
       stray + "a"},                                                 // a lone continuation byte
      {"\xc0\xaf", {1, 1}, stray + stray},                           // overlong "/"
      {"\xe0\x80\xaf", {1, 1, 1}, stray + stray + stray},            // overlong "/" in three bytes
      {"\xed\xa0\x80", {1, 1, 1}, stray + stray + stray},            // a surrogate
      {"\xf4\x90\x80\x80", {1, 1, 1, 1}, stray.repeated(4)},         // beyond U+10FFFF
      {"\xf8\x88\x80\x80\x80", {1, 1, 1, 1, 1}, stray.repeated(5)},  // an old five-byte form
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(CharacterLengths(c.bytes), c.lengths);
    EXPECT_EQ(CharacterCount(c.bytes), c.lengths.size());
    bool allText = false;
    const QString shown = QString::fromStdU16String(DecodeName(c.bytes, &allText));
    EXPECT_EQ(shown, c.shown) << shown.toStdString();
    EXPECT_EQ(allText, !c.shown.contains(kStray));
    // The window shows as many characters as the rules count.
    EXPECT_EQ(static_cast<std::size_t>(shown.toUcs4().size()), c.lengths.size());
  }
}

TEST_P(NameText, FirstCharactersAndCharacterAt) {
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
  EXPECT_EQ(FirstCharacters("\xe2\x82\xac\xe2\x82"
                            "ab",
                            2),
            "\xe2\x82\xac\xe2");
}

}  // namespace
}  // namespace orvane::name_text
