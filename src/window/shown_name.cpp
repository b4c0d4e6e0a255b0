#include "window/shown_name.h"

#include "platform/name_qstring.h"
#include "texts/failure_texts.h"

namespace orvane {

QString ShownName(const std::string& bytes) {
  return name_text::NameAsQString(ShortenedName(bytes, kShownNameCharacters));
}

}  // namespace orvane
