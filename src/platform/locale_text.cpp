#include "platform/locale_text.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cwchar>

namespace orvane::locale_text {

namespace {

// The byte length of the character starting at `at`. A byte that does not start a valid
// character (or a NUL) counts as a character of its own.
std::size_t CharacterLengthAt(const std::string& bytes, std::size_t at) {
  std::mbstate_t state{};
  wchar_t character;
  const std::size_t length = std::mbrtowc(&character, bytes.data() + at, bytes.size() - at, &state);
  // (size_t)-1 is an invalid sequence, (size_t)-2 one cut short, 0 a NUL byte.
  const bool single = length == static_cast<std::size_t>(-1) ||
                      length == static_cast<std::size_t>(-2) || length == 0;
  return single ? 1 : length;
}

// The byte offset where character `index` starts, or bytes.size() when there are fewer. Walks
// only as far as it must: a name may be megabytes long.
std::size_t CharacterStart(const std::string& bytes, std::size_t index) {
  std::size_t at = 0;
  for (; index > 0 && at < bytes.size(); --index) at += CharacterLengthAt(bytes, at);
  return at;
}

}  // namespace

std::vector<std::size_t> CharacterLengths(const std::string& bytes) {
  std::vector<std::size_t> lengths;
  for (std::size_t at = 0; at < bytes.size(); at += lengths.back())
    lengths.push_back(CharacterLengthAt(bytes, at));
  return lengths;
}

std::string FirstCharacters(const std::string& bytes, std::size_t count) {
  return bytes.substr(0, CharacterStart(bytes, count));
}

std::size_t CharacterCount(const std::string& bytes) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < bytes.size(); at += CharacterLengthAt(bytes, at)) ++count;
  return count;
}

std::string CharacterAt(const std::string& bytes, std::size_t index) {
  const std::size_t start = CharacterStart(bytes, index);
  if (start >= bytes.size()) return "";
  return bytes.substr(start, CharacterLengthAt(bytes, start));
}

namespace {

// The collator is built once per thread: sorting a group calls the comparison many times, and a
// QCollator is neither cheap to set up nor safe to share between threads.
const QCollator& UserCollator() {
  thread_local const QCollator collator = [] {
    QCollator made(QLocale::system());
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
  }();
  return collator;
}

bool DecodeLocal(const std::string& bytes, QString& text) {
  QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::Stateless);
  text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return !decoder.hasError();
}

int AsciiFolded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'A' && byte <= 'Z') ? byte - 'A' + 'a' : byte;
}

int CompareAsciiFolded(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const int x = AsciiFolded(a[i]);
    const int y = AsciiFolded(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiFolded(x) == AsciiFolded(y); });
}

int CompareIgnoringCase(const std::string& a, const std::string& b) {
  if (a == b) return 0;
  QString textA, textB;
  const bool valid = DecodeLocal(a, textA) & DecodeLocal(b, textB);
  const int order = UserCollator().compare(textA, textB);
  if (order != 0) return order < 0 ? -1 : 1;
  // Bytes that are not text all decode to the same replacement character; their own values
  // (ASCII case folded) keep such names apart.
  return valid ? 0 : CompareAsciiFolded(a, b);
}

}  // namespace orvane::locale_text
