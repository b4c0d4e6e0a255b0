#pragma once
// Track names as the Qt window shows them. A name is kept and used as its bytes; what is shown
// is the bytes read as UTF-8 whatever the locale (platform/name_text.h), cut short when a name
// is absurdly long (texts/shown_text.h).

#include <string>

#include <QString>

#include "texts/shown_text.h"

namespace orvane {

// The name for the tree and the play list.
QString ShownName(const std::string& bytes);

}  // namespace orvane
