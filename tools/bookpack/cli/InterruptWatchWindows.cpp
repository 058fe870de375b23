// The console calls its control handler on a thread of its own and passes it no context, so
// the one place the handler can leave its news is state at namespace scope: an atomic flag
// written only by the handler and read only by InterruptionCame, and the event with which
// the watch tells a waiting handler that the clean-up is done.
#include <windows.h>

#include <atomic>

#include "platform/base/Handles.h"
#include "tools/bookpack/cli/InterruptWatch.h"

namespace bookpack {
namespace {

std::atomic<bool> interruptRequested{false};
std::atomic<HANDLE> cleanedUp{nullptr};

// How long a closing console waits for the half-written book to be removed; Windows ends
// the process after at most 5 seconds anyway.
constexpr DWORD kCloseWaitMs = 4000;

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      interruptRequested = true;
      return TRUE;  // handled: the work loop stops and cleans up by itself
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends as soon as this handler returns, so it returns only once the work
      // loop has stopped and removed its output.
      interruptRequested = true;
      if (HANDLE done = cleanedUp.load()) WaitForSingleObject(done, kCloseWaitMs);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

struct InterruptWatch::Saved {
  TKernelHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

InterruptWatch::InterruptWatch() : saved_(std::make_unique<Saved>()) {
  interruptRequested = false;
  cleanedUp = saved_->done.Get();
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// Runs after the output's clean-up (the watch is made before the output), so a waiting
// handler is released once nothing is left behind.
InterruptWatch::~InterruptWatch() {
  if (saved_->done) SetEvent(saved_->done.Get());
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  cleanedUp = nullptr;
}

bool InterruptWatch::InterruptionCame() {
  // 0xC000013A is the exit status Windows gives a console program ended by Ctrl+C.
  if (interruptRequested) exitCode_ = static_cast<int>(0xC000013AU);
  return interruptRequested;
}

}  // namespace bookpack
