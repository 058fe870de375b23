// Shell folder lookup and ShellExecuteA.
#include "Shell.h"

#include <shlobj.h>
#include <shellapi.h>

#include <array>

namespace {

// The shell's task allocator, released when the holder goes.
class TShellMalloc {
 public:
  TShellMalloc() {
    if (FAILED(::SHGetMalloc(&FMalloc))) FMalloc = nullptr;
  }
  TShellMalloc(const TShellMalloc&) = delete;
  TShellMalloc& operator=(const TShellMalloc&) = delete;
  ~TShellMalloc() {
    if (FMalloc) FMalloc->Release();
  }
  void Free(void* block) {
    if (FMalloc) FMalloc->Free(block);
  }

 private:
  IMalloc* FMalloc = nullptr;
};

// An item list the shell handed out, given back to the shell's allocator.
class TItemList {
 public:
  TItemList() = default;
  TItemList(const TItemList&) = delete;
  TItemList& operator=(const TItemList&) = delete;
  ~TItemList() {
    if (FList) TShellMalloc().Free(FList);
  }
  PIDLIST_ABSOLUTE* Receive() { return &FList; }
  PCIDLIST_ABSOLUTE Get() const { return FList; }

 private:
  PIDLIST_ABSOLUTE FList = nullptr;
};

}  // namespace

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

void ShellExecuteFile(HWND owner, const std::string& file, const std::string& parameters,
                      const std::string& folder, int showCommand) {
  ::ShellExecuteA(owner, nullptr, file.c_str(), parameters.c_str(), folder.c_str(), showCommand);
}
