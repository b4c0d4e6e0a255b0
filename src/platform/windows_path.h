#pragma once
// Paths inside the Windows build are UTF-8 with '/' between components ("C:/Games/Orvane/Music"),
// so that the rules written for paths once hold on both systems; the wide API takes '/' as it
// takes '\'. What the system gives back is turned into that form here.

#include <string>
#include <string_view>

namespace orvane::fs {

// A path the system gave: UTF-8, '\' turned to '/', the "\\?\" of an extended-length path
// left out ("\\?\UNC\server\share" becomes "//server/share").
std::string PathFromSystem(std::wstring_view path);

}  // namespace orvane::fs
