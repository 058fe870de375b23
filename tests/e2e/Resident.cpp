// A program that stays running, standing in for the one a run-direct book starts from its
// folder. It leaves the file "started-<process id>" in the folder that QUIVO_E2E_RESIDENT_LOG
// names, then runs until the event that QUIVO_E2E_RESIDENT_STOP names is set (two minutes at
// most, so that a test that fails cannot leave it behind for long). It shows no window.
#include <windows.h>

#include <string>

#include "platform/base/Handles.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char log[MAX_PATH] = {};
  char stop[MAX_PATH] = {};
  if (!GetEnvironmentVariableA("QUIVO_E2E_RESIDENT_LOG", log, sizeof log) ||
      !GetEnvironmentVariableA("QUIVO_E2E_RESIDENT_STOP", stop, sizeof stop))
    return 2;
  const TKernelHandle stopEvent(OpenEventA(SYNCHRONIZE, FALSE, stop));
  if (!stopEvent) return 3;
  const std::string marker =
      std::string(log) + "\\started-" + std::to_string(GetCurrentProcessId());
  {
    // The marker is closed before the wait, so that the test can read and remove it.
    const TKernelHandle file(CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  WaitForSingleObject(stopEvent.Get(), 120000);
  return 0;
}
