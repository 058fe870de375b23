// The launcher's entry point: process-wide safety settings, the application object, the
// main procedure, and the exit code (0 for every ordinary end, 1 after the error report).
#include <windows.h>

#include <exception>
#include <memory>

#include "Application.h"
#include "LaunchBook.h"
#include "TopLevelReport.h"

namespace {

// The launcher usually starts from a Downloads folder full of other people's files: every
// DLL loaded later (by the shell, COM, the browser control) is looked up in the system folder
// only, never beside the executable. Looked up by name because older systems lack it.
void RestrictDllSearchToSystemFolder() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryA("");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RestrictDllSearchToSystemFolder();
  int exitCode = 0;
  // Declared outside the guarded part so that it outlives the report; a failure to make it
  // (no window station, no display) is reported like any other error.
  std::unique_ptr<TApplication> application;
  try {
    application = TApplication::Create();
    application->Initialize();
    application->SetTitle("Pagorin Quivo");
    LaunchBook();
  } catch (...) {
    ReportTopLevelError(std::current_exception());
    exitCode = 1;
  }
  return exitCode;
}
