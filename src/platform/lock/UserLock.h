// A lock that at most one process of a user holds at a time, in every session and at every
// elevation level: a named mutex in the machine-wide namespace ("Global\..."), whose name
// should hold the user's account, that only the user (and SYSTEM) may open. The holder marks
// one of its windows with the same name, so that a process that finds the lock taken can bring
// the holder's windows to the front instead of doing the holder's work a second time.
#pragma once

#include <windows.h>

#include "platform/base/Handles.h"
#include "platform/files/Security.h"

class TUserLock {
 public:
  TUserLock() = default;
  // Releases the lock when it is held.
  virtual ~TUserLock();
  TUserLock(const TUserLock&) = delete;
  TUserLock& operator=(const TUserLock&) = delete;

  // Tries once, without waiting; called at most once. A mutex whose holder ended without
  // releasing it (killed, or crashed) is taken over. One whose owner is not the user, SYSTEM,
  // the Administrators group or a group of the user's token was made by somebody else to keep
  // the user out, and is ignored (the result is true, nothing is held), also when its access
  // list keeps the user from using it: its owner is then read through a handle that may only
  // read its security. One that may not be used but is the user's counts as held: the user's
  // own launcher at another integrity level may have made it. One whose security may not even
  // be read is ignored too, since the user's own launchers give the user every right to it.
  // When the system refuses the mutex for any other reason, nothing can be known about a
  // holder, and the result is true too, so that such a failure never keeps the caller from its
  // work. window, one of the caller's top-level windows, carries the mark while the lock is
  // held.
  bool Acquire(const char* name, HWND window, const TPrivateFolderSecurity& user);
  // After a failed Acquire: brings the holder's foremost visible window (a dialog, a form, an
  // error box; its marked window aside) to the front. Does nothing when the holder shows none,
  // as while it waits for another program.
  void ShowHolder() const;

 protected:
  // The system's named mutexes, which a test replaces to act out what only another account can
  // do. CreateMutexA, the last error as it leaves it; and OpenMutexA for READ_CONTROL alone.
  virtual HANDLE CreateNamedMutex(SECURITY_ATTRIBUTES* attributes, const char* name);
  virtual HANDLE OpenNamedMutexToRead(const char* name);

 private:
  TKernelHandle FMutex;
  HWND FWindow = nullptr;
  // The name as a global atom, which window properties are keyed by across processes.
  ATOM FMark = 0;
  // This process holds the mutex and has marked its window.
  bool FOwned = false;
};
