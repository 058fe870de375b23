// A program that is slow to become ready for input, standing in for a run-direct book's program
// that takes a while to start: it sets the event that QUIVO_E2E_LATE_STARTED names, waits until
// the test sets the one that QUIVO_E2E_LATE_GO names, and only then shows a window and takes
// messages. It ends when the event that QUIVO_E2E_LATE_END names is set (each wait two minutes
// at most, so that a test that fails cannot leave it behind for long).
#include <windows.h>

#include "platform/base/Handles.h"

namespace {

TKernelHandle OpenNamedEvent(const char* variable) {
  char name[MAX_PATH] = {};
  if (!GetEnvironmentVariableA(variable, name, sizeof name)) return {};
  return TKernelHandle(OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name));
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const TKernelHandle started = OpenNamedEvent("QUIVO_E2E_LATE_STARTED");
  const TKernelHandle go = OpenNamedEvent("QUIVO_E2E_LATE_GO");
  const TKernelHandle end = OpenNamedEvent("QUIVO_E2E_LATE_END");
  if (!started || !go || !end) return 2;
  SetEvent(started.Get());
  WaitForSingleObject(go.Get(), 120000);

  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "QuivoE2ELate";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, windowClass.lpszClassName, "late", WS_OVERLAPPEDWINDOW, 0, 0,
                                200, 100, nullptr, nullptr, instance, nullptr);
  // The end event is looked at on a timer, so that the thread waits for input in between.
  SetTimer(window, 1, 100, nullptr);
  const ULONGLONG deadline = GetTickCount64() + 120000;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER &&
        (WaitForSingleObject(end.Get(), 0) == WAIT_OBJECT_0 || GetTickCount64() > deadline))
      break;
    DispatchMessageA(&message);
  }
  DestroyWindow(window);
  return 0;
}
