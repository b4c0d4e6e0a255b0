#pragma once
// Track names as the window shows them. A name is kept and used as its bytes; what is shown is
// the bytes read as UTF-8 whatever the locale (platform/name_text.h), cut short when a name is
// absurdly long (a line of a play-list file can be megabytes long, and laying out such a text
// would freeze the window).

#include <cstddef>
#include <string>

#include <QString>

namespace orvane {

// No file name is longer than 255 bytes, so no real track is ever cut short in a list.
inline constexpr std::size_t kShownNameCharacters = 256;

// The name for the tree and the play list.
QString ShownName(const std::string& bytes);

}  // namespace orvane
