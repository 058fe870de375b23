// The user lock over a named mutex, and the window mark that leads to its holder. Built
// without exception support (this folder's CMakeLists.txt): everything here must stay free
// of anything that raises.
#include "platform/lock/UserLock.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

// Two passes over the top-level windows: the first finds the marked window, and with it the
// holder's process; the second that process's foremost visible window (they come in z-order),
// the marked window aside, which is the holder's hidden or empty application window.
struct THolderSearch {
  ATOM Mark;
  HWND Marked;
  DWORD Process;
  HWND Found;
};

BOOL CALLBACK FindHolderWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<THolderSearch*>(param);
  if (!search->Marked) {
    if (!GetPropA(window, MAKEINTATOM(search->Mark))) return TRUE;
    search->Marked = window;
    return FALSE;
  }
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search->Process || window == search->Marked || !IsWindowVisible(window))
    return TRUE;
  search->Found = window;
  return FALSE;
}

// Whether the user's own launchers may have made the mutex. Windows gives every object an
// owner: the maker's default owner, which is its user, the Administrators group when elevated,
// or a group of its token (as Wine makes them). Only an object with no owner to read is taken
// at its word.
bool MadeByUser(HANDLE mutex, const TPrivateFolderSecurity& user) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR found = nullptr;
  GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                  nullptr, &found);
  const TLocalMemory foundHolder(found);
  BOOL member = FALSE;
  return !owner || user.Trusts(owner) || (CheckTokenMembership(nullptr, owner, &member) && member);
}

}  // namespace

HANDLE TUserLock::CreateNamedMutex(SECURITY_ATTRIBUTES* attributes, const char* name) {
  return CreateMutexA(attributes, FALSE, name);
}

HANDLE TUserLock::OpenNamedMutexToRead(const char* name) {
  return OpenMutexA(READ_CONTROL, FALSE, name);
}

bool TUserLock::Acquire(const char* name, HWND window, const TPrivateFolderSecurity& user) {
  FMark = GlobalAddAtomA(name);
  // The user's launchers at every elevation level may open it, nobody else but SYSTEM.
  char text[256];
  wsprintfA(text, "D:P(A;;GA;;;%s)(A;;GA;;;SY)", user.UserText());
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ConvertStringSecurityDescriptorToSecurityDescriptorA(text, SDDL_REVISION_1, &descriptor, nullptr);
  const TLocalMemory descriptorHolder(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  FMutex = TKernelHandle(CreateNamedMutex(&attributes, name));
  const DWORD error = GetLastError();
  if (!FMutex.Valid()) {
    if (error != ERROR_ACCESS_DENIED) return true;
    // Whoever made it decides who may use it; only its owner tells the user's own launcher
    // from somebody keeping the user out. One that denies the user even reading its security
    // is no launcher's of this user, whose access list gives the user every right.
    const TKernelHandle readable(OpenNamedMutexToRead(name));
    return !readable.Valid() || !MadeByUser(readable.Get(), user);
  }
  if (error == ERROR_ALREADY_EXISTS && !MadeByUser(FMutex.Get(), user)) {
    FMutex.Close();
    return true;
  }
  const DWORD wait = WaitForSingleObject(FMutex.Get(), 0);
  FOwned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  if (FOwned) {
    FWindow = window;
    SetPropA(FWindow, MAKEINTATOM(FMark), FWindow);
  }
  return FOwned;
}

TUserLock::~TUserLock() {
  if (FOwned) {
    RemovePropA(FWindow, MAKEINTATOM(FMark));
    ReleaseMutex(FMutex.Get());
  }
  if (FMark) GlobalDeleteAtom(FMark);
}

void TUserLock::ShowHolder() const {
  THolderSearch search{FMark, nullptr, 0, nullptr};
  if (!FMark) return;
  EnumWindows(FindHolderWindow, reinterpret_cast<LPARAM>(&search));
  if (!search.Marked || !GetWindowThreadProcessId(search.Marked, &search.Process)) return;
  EnumWindows(FindHolderWindow, reinterpret_cast<LPARAM>(&search));
  if (!search.Found) return;
  // A window of another process: asynchronous, so that a holder busy writing cannot hang us.
  if (IsIconic(search.Found)) ShowWindowAsync(search.Found, SW_RESTORE);
  SetForegroundWindow(search.Found);
}
