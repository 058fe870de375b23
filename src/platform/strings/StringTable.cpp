// String-table entries through LoadStringA on the program's own module.
#include "platform/strings/StringTable.h"

#include <windows.h>

std::string LoadResString(unsigned id) {
  // A string-table entry holds at most 4096 characters; LoadStringA cuts at the buffer's end.
  std::string text(4097, '\0');
  const int length =
      ::LoadStringA(::GetModuleHandleA(nullptr), id, text.data(), static_cast<int>(text.size()));
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}
