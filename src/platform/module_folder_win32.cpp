#include "platform/module_folder.h"

#include <windows.h>

#include <vector>

#include "platform/windows_path.h"

namespace orvane {

std::vector<std::string> ModuleFolders() {
  // The Windows program is one file: whatever of its own it would load lies beside it.
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      const std::string path = fs::PathFromSystem(std::wstring_view(buffer.data(), length));
      return {path.substr(0, path.rfind('/'))};
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace orvane
