// The name under which a launcher holds a book, worked out here from the running account rather
// than through the code under test: one lock per reader and book, machine-wide; and what a test
// sees of such a lock from outside: whether it is free, and its owner.
#pragma once

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cctype>
#include <string>
#include <thread>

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

// Whether a thread other than the caller's could take the named mutex now (a mutex is owned
// per thread, so the caller's own attempt would say nothing about a lock it holds itself).
inline bool FreeForAnotherThread(const std::string& name) {
  bool free = false;
  std::thread([&] {
    TKernelHandle mutex(::CreateMutexA(nullptr, FALSE, name.c_str()));
    const DWORD wait = ::WaitForSingleObject(mutex.Get(), 0);
    free = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    if (free) ::ReleaseMutex(mutex.Get());
  }).join();
  return free;
}

// The owner of a mutex, in text form; empty when it cannot be read.
inline std::string MutexOwner(HANDLE mutex) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!mutex || ::GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                  nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  const TLocalMemory held(descriptor);
  char* text = nullptr;
  if (!owner || !::ConvertSidToStringSidA(owner, &text)) return {};
  const TLocalMemory textHolder(text);
  return text;
}

}  // namespace testsupport
