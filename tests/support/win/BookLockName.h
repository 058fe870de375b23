// The name under which a launcher holds a book, worked out here from the running account rather
// than through the code under test: one lock per reader and book, machine-wide.
#pragma once

#include <windows.h>
#include <sddl.h>

#include <cctype>
#include <string>

#include "platform/base/Handles.h"

namespace testsupport {

// The account this process runs as, in its text form ("S-1-5-...").
inline std::string CurrentUserSid() {
  TKernelHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return "<no token>";
  alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD length = 0;
  char* text = nullptr;
  if (!::GetTokenInformation(token.Get(), TokenUser, buffer, sizeof buffer, &length) ||
      !::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
    return "<no user>";
  }
  const TLocalMemory held(text);
  return text;
}

inline std::string BookLockName(const std::string& bookId) {
  std::string id = bookId;
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "Global\\PagorinQuivo.Book." + CurrentUserSid() + "." + id;
}

}  // namespace testsupport
