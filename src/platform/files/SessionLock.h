// A lock that at most one process holds at a time: a named mutex, typically in the session's
// namespace ("Local\..."). The holder marks one of its windows with the same name, so that a
// process that finds the lock taken can bring the holder's windows to the front instead of
// doing the holder's work a second time.
#pragma once

#include <windows.h>

#include "Handles.h"

class TSessionLock {
 public:
  TSessionLock() = default;
  // Releases the lock when it is held.
  ~TSessionLock();
  TSessionLock(const TSessionLock&) = delete;
  TSessionLock& operator=(const TSessionLock&) = delete;

  // Tries once, without waiting; called at most once. A mutex whose holder ended without
  // releasing it (killed, or crashed) is taken over. When the system refuses the mutex
  // altogether (say another user's object of that name in this session), nothing can be known
  // about a holder, and the result is true, so that such a failure never keeps the caller from
  // its work. window, one of the caller's top-level windows, carries the mark while the lock
  // is held.
  bool Acquire(const char* name, HWND window);
  // After a failed Acquire: brings the holder's foremost visible window (a dialog, a form, an
  // error box; its marked window aside) to the front. Does nothing when the holder shows none,
  // as while it waits for another program.
  void ShowHolder() const;

 private:
  TKernelHandle FMutex;
  HWND FWindow = nullptr;
  // The name as a global atom, which window properties are keyed by across processes.
  ATOM FMark = 0;
  // This process holds the mutex and has marked its window.
  bool FOwned = false;
};
