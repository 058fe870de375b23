// Whether this Windows keeps two views of HKEY_LOCAL_MACHINE\Software, one for 64-bit and one
// for 32-bit programs (64-bit Windows, whichever kind of program asks), or one (32-bit Windows,
// such as the 32-bit Wine world the product's tests run in).
#pragma once

#include <windows.h>

namespace testsupport {

inline bool HasTwoRegistryViews() {
  if (sizeof(void*) == 8) return true;
  BOOL underWow64 = FALSE;
  return ::IsWow64Process(::GetCurrentProcess(), &underWow64) && underWow64;
}

}  // namespace testsupport
