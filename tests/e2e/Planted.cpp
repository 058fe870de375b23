// A stand-in for someone else's DLL dropped beside a book executable: when any process loads
// it, it writes "<its own path>.loaded", so a test can tell afterwards that it was loaded.
#include <windows.h>

#include <string>

#include "platform/base/Handles.h"

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(self, path, MAX_PATH);
    const std::string marker = std::string(path) + ".loaded";
    // Only the file's being there counts: it is closed again at once.
    const TKernelHandle file(CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  return TRUE;
}
