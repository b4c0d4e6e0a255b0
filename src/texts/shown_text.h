#pragma once
// Names and texts as the windows and their boxes show them, as bytes. Plain C++, so that the Qt
// window and the Win32 window shorten a name and end a message in the same way.

#include <cstddef>
#include <string>

namespace orvane {

// No file name is longer than 255 bytes, so no real track is ever cut short in a list.
inline constexpr std::size_t kShownNameCharacters = 256;
// In a message the name is one detail among others.
inline constexpr std::size_t kMessageNameCharacters = 64;

// The first `characters` characters of `bytes` (as name_text reads them) and "..." when it is
// longer; a name that fits comes back as it is.
std::string ShortenedName(const std::string& bytes, std::size_t characters);

// The name for the tree and the play list, as bytes: a line of a play-list file can be megabytes
// long, and laying out such a text would freeze the window.
std::string NameForList(const std::string& bytes);

// The name for a message, as bytes: its first characters and "..." when it is longer.
std::string NameForMessage(const std::string& bytes);

// The text as the error box shows it: a full stop is added when the value of the last byte is
// above that of '.' (46), so a text ending in a letter or digit gets one and "...", ")" or "!"
// do not.
std::string WithFullStop(const std::string& text);

// The About box's text for this `version`: the program's name, its version and what it does.
std::string AboutText(const std::string& version);

}  // namespace orvane
