#include "app/shown_name.h"

#include "platform/locale_text.h"

namespace orvane {

namespace {

std::string Shortened(const std::string& bytes, std::size_t characters) {
  // Counting characters of a huge name is itself slow; only its head can matter.
  const std::string head = bytes.substr(0, characters * 8);
  const std::string first = locale_text::FirstCharacters(head, characters);
  return first.size() < bytes.size() ? first + "..." : bytes;
}

}  // namespace

QString ShownName(const std::string& bytes) {
  const std::string shown = Shortened(bytes, kShownNameCharacters);
  return QString::fromLocal8Bit(shown.data(), static_cast<qsizetype>(shown.size()));
}

std::string NameForMessage(const std::string& bytes) {
  return Shortened(bytes, kMessageNameCharacters);
}

}  // namespace orvane
