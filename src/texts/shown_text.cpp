/*
 * Prepares names and texts for display: both name functions cut through ShortenedName and differ
 * only in their limit.
 */
#include "texts/shown_text.h"

#include "platform/name_text.h"
#include "platform/program_name.h"
#include "texts/app_texts.h"

namespace orvane {

std::string ShortenedName(const std::string& bytes, std::size_t characters) {
  const std::string first = name_text::FirstCharacters(bytes, characters);
  // Fewer bytes back means something was cut. The dots come on top of the limit, so a cut message
  // name shows 64 characters and "...".
  return first.size() < bytes.size() ? first + "..." : bytes;
}

std::string NameForList(const std::string& bytes) {
  return ShortenedName(bytes, kShownNameCharacters);
}

std::string NameForMessage(const std::string& bytes) {
  return ShortenedName(bytes, kMessageNameCharacters);
}

std::string WithFullStop(const std::string& text) {
  // Without the cast, a UTF-8 byte above 127 would be negative where char is signed, and a text
  // ending in an accented letter would get no full stop.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') return text + '.';
  return text;
}

std::string AboutText(const std::string& version) {
  return std::string(kProgramName) + "\r\rVersion " + version + "\r\r" + text::kAboutLine;
}

}  // namespace orvane
