#include "window/shown_name.h"

#include "platform/name_qstring.h"
#include "platform/name_text.h"

namespace orvane {

namespace {

std::string Shortened(const std::string& bytes, std::size_t characters) {
  const std::string first = name_text::FirstCharacters(bytes, characters);
  return first.size() < bytes.size() ? first + "..." : bytes;
}

}  // namespace

QString ShownName(const std::string& bytes) {
  const std::string shown = Shortened(bytes, kShownNameCharacters);
  return name_text::NameAsQString(shown);
}

std::string NameForMessage(const std::string& bytes) {
  return Shortened(bytes, kMessageNameCharacters);
}

}  // namespace orvane
