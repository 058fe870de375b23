// The console calls its control handler on a thread of its own and passes it no context, so
// the one place the handler can leave its news is a flag at namespace scope; it is an atomic
// written only by the handler and read only by ThrowIfInterrupted.
#include <windows.h>

#include <atomic>

#include "InterruptWatch.h"
#include "Refusal.h"

namespace bookpack {
namespace {

std::atomic<bool> interruptRequested{false};

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interruptRequested = true;
  return TRUE;  // handled: the work loop stops and cleans up by itself
}

}  // namespace

struct InterruptWatch::Saved {};

InterruptWatch::InterruptWatch() : saved_(std::make_unique<Saved>()) {
  interruptRequested = false;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

InterruptWatch::~InterruptWatch() { SetConsoleCtrlHandler(OnConsoleControl, FALSE); }

void InterruptWatch::ThrowIfInterrupted() {
  // 0xC000013A is the exit status Windows gives a console program ended by Ctrl+C.
  if (interruptRequested) throw Interrupted(static_cast<int>(0xC000013AU));
}

}  // namespace bookpack
