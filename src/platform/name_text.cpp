#include "platform/name_text.h"

namespace orvane::name_text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The well-formed sequences of the Unicode standard: the lead byte fixes the length and the
// range of the second byte, which is what rules out overlong forms, surrogates and values
// beyond U+10FFFF; every further byte is a plain continuation byte.
struct LeadRule {
  std::size_t length;
  unsigned char secondLow;
  unsigned char secondHigh;
};

LeadRule RuleFor(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};  // a continuation byte, or a lead byte no well-formed sequence starts with
}

// The byte offset where character `index` starts, or bytes.size() when there are fewer. Walks
// only as far as it must: a name may be megabytes long.
std::size_t CharacterStart(std::string_view bytes, std::size_t index) {
  std::size_t at = 0;
  for (; index > 0 && at < bytes.size(); --index) at += CharacterStartingAt(bytes, at).length;
  return at;
}

}  // namespace

Character CharacterStartingAt(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {1, lead, false};
  const Character stray{1, kReplacement, true};
  const LeadRule rule = RuleFor(lead);
  if (rule.length == 0 || bytes.size() - at < rule.length) return stray;
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  if (second < rule.secondLow || second > rule.secondHigh) return stray;
  // The lead byte keeps 5, 4 or 3 value bits for a sequence of 2, 3 or 4 bytes.
  char32_t value = lead & (0x7F >> rule.length);
  for (std::size_t i = 1; i < rule.length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[at + i]);
    if (!IsContinuation(byte)) return stray;
    value = (value << 6) | (byte & 0x3F);
  }
  return {rule.length, value, false};
}

std::vector<std::size_t> CharacterLengths(const std::string& bytes) {
  std::vector<std::size_t> lengths;
  for (std::size_t at = 0; at < bytes.size(); at += lengths.back())
    lengths.push_back(CharacterStartingAt(bytes, at).length);
  return lengths;
}

std::string FirstCharacters(const std::string& bytes, std::size_t count) {
  return bytes.substr(0, CharacterStart(bytes, count));
}

std::size_t CharacterCount(const std::string& bytes) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < bytes.size(); at += CharacterStartingAt(bytes, at).length) ++count;
  return count;
}

std::string CharacterAt(const std::string& bytes, std::size_t index) {
  const std::size_t start = CharacterStart(bytes, index);
  if (start >= bytes.size()) return "";
  return bytes.substr(start, CharacterStartingAt(bytes, start).length);
}

std::u16string DecodeName(std::string_view bytes, bool* allText) {
  std::u16string text;
  text.reserve(bytes.size());
  bool whole = true;
  for (std::size_t at = 0; at < bytes.size();) {
    const Character character = CharacterStartingAt(bytes, at);
    whole = whole && !character.stray;
    const char32_t point = character.codePoint;
    if (point >= 0x10000) {
      text.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(point));
    }
    at += character.length;
  }
  if (allText != nullptr) *allText = whole;
  return text;
}

}  // namespace orvane::name_text
