#pragma once
// Names kept as bytes, made into file names that every common file system takes (FAT and NTFS
// on a phone's card or a car's stick included) and into text for tags.

#include <string>

namespace orvane {

// The name as a file name (without extension): UTF-8 characters are kept; a byte that is not
// UTF-8 becomes "%XX" (its value in hex), so two names that differ only there stay apart; a
// control character and any of < > : " / \ | ? * become '_', and so do a leading dot (a hidden
// file) and a trailing dot or blank (which Windows drops). Cut at a character boundary to at
// most `maxBytes` bytes; never empty.
std::string SafeFileName(const std::string& name, std::size_t maxBytes = 240);

// The name as UTF-8 text: a byte that is not UTF-8 reads as U+FFFD, as the window shows it.
std::string NameAsText(const std::string& name);

}  // namespace orvane
