// Whole files written and read back through Win32 alone, without the platform classes under
// test, for the Windows tests' books and the files they expect the code under test to leave.
#pragma once

#include <windows.h>

#include <string>

#include "platform/base/Handles.h"

namespace testsupport {

// Writes the file whole, replacing it; a file that cannot be created is left for the test's
// own checks to notice.
inline void WriteFileText(const std::string& path, const std::string& bytes) {
  const TKernelHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The file's bytes, or "<missing>" when it cannot be opened for reading beside other readers.
inline std::string ReadFileText(const std::string& path) {
  const TKernelHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
  if (!file) return "<missing>";
  std::string bytes;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(file.Get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
    bytes.append(buffer, n);
  return bytes;
}

}  // namespace testsupport
