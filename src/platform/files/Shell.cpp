// The common application data folder, from the shell.
#include "platform/files/Shell.h"

#include <shlobj.h>

#include <array>

#include "platform/base/Handles.h"

std::string GetCommonAppDataPath() {
  // Zero-filled and far longer than any path the shell writes, so the text always ends inside
  // the buffer, and is empty when the shell gives nothing.
  std::array<char, 1025> path{};
  TItemList items;
  if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_COMMON_APPDATA, items.Receive()))) {
    ::SHGetPathFromIDListA(items.Get(), path.data());
  }
  return std::string(path.data());
}
