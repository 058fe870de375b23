// The session lock over a named mutex, and the window mark that leads to its holder. Built
// without exception support (this folder's CMakeLists.txt): everything here must stay free of
// anything that raises.
#include "SessionLock.h"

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

}  // namespace

bool TSessionLock::Acquire(const char* name, HWND window) {
  FMark = GlobalAddAtomA(name);
  FMutex = TKernelHandle(CreateMutexA(nullptr, FALSE, name));
  if (!FMutex.Valid()) return true;
  const DWORD wait = WaitForSingleObject(FMutex.Get(), 0);
  FOwned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  if (FOwned) {
    FWindow = window;
    SetPropA(FWindow, MAKEINTATOM(FMark), FWindow);
  }
  return FOwned;
}

TSessionLock::~TSessionLock() {
  if (FOwned) {
    RemovePropA(FWindow, MAKEINTATOM(FMark));
    ReleaseMutex(FMutex.Get());
  }
  if (FMark) GlobalDeleteAtom(FMark);
}

void TSessionLock::ShowHolder() const {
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
