/*
 * Passes a name's bytes through NameForList, then decodes them for Qt.
 */
#include "window/shown_name.h"

#include "platform/name_qstring.h"

namespace orvane {

QString ShownName(const std::string& bytes) {
  return name_text::NameAsQString(NameForList(bytes));
}

}  // namespace orvane
