#include "platform/locale_text.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cwchar>

namespace orvane::locale_text {

std::vector<std::size_t> CharacterLengths(const std::string& bytes) {
  std::vector<std::size_t> lengths;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::mbstate_t state{};
    wchar_t character;
    const std::size_t length =
        std::mbrtowc(&character, bytes.data() + at, bytes.size() - at, &state);
    // (size_t)-1 is an invalid sequence, (size_t)-2 one cut short, 0 a NUL byte.
    const bool single = length == static_cast<std::size_t>(-1) ||
                        length == static_cast<std::size_t>(-2) || length == 0;
    lengths.push_back(single ? 1 : length);
    at += lengths.back();
  }
  return lengths;
}

std::string FirstCharacters(const std::string& bytes, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t length : CharacterLengths(bytes)) {
    if (count == 0) break;
    end += length;
    --count;
  }
  return bytes.substr(0, end);
}

std::size_t CharacterCount(const std::string& bytes) {
  return CharacterLengths(bytes).size();
}

std::string CharacterAt(const std::string& bytes, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t length : CharacterLengths(bytes)) {
    if (index == 0) return bytes.substr(start, length);
    start += length;
    --index;
  }
  return "";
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

int AsciiFolded(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

int CompareAsciiFolded(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const int x = AsciiFolded(static_cast<unsigned char>(a[i]));
    const int y = AsciiFolded(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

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
