// The launcher's entry point: process-wide safety settings, the application object, the
// main procedure, and the exit code: 0 for every ordinary end (Abort and a second start among
// them), 2 after telling the reader that the book is damaged, 1 after the error report.
#include <windows.h>

#include <cstring>
#include <exception>
#include <memory>

#include "ExtractBook/ExtractBook.h"
#include "platform/forms/Application.h"
#include "Main/LaunchBook.h"
#include "Main/TopLevelReport.h"

namespace {

// DLLs that the shell, COM and the browser control load by name on Windows 7, outside the
// system's known DLLs (which always come from the system folder). One text, each name ended by
// a zero byte, the list by a second one: a table of pointers would cost the stub its relocations.
constexpr char kLaterDlls[] =
    "uxtheme\0dwmapi\0cryptbase\0cryptsp\0rsaenh\0version\0propsys\0apphelp\0userenv\0"
    "profapi\0ntmarta\0secur32\0sspicli\0oleacc\0msimg32\0winmm\0mpr\0netapi32\0wtsapi32\0"
    "linkinfo\0ntshrui\0iphlpapi\0winhttp\0dwrite\0d2d1\0mlang\0msls31\0msimtf\0";

// The launcher usually starts from a Downloads folder full of other people's files: every
// DLL loaded later (by the shell, COM, the browser control) is looked up in the system folder
// only, never beside the executable. Looked up by name because Windows 7 without its update
// lacks it; there, the DLLs those load by name are loaded first from the system folder by full
// path (with their own imports looked up beside them), so that a later load by name finds them
// loaded already.
void RestrictDllSearchToSystemFolder() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  SetDllDirectoryA("");
  if (setDefault) {
    setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    return;
  }
  char path[MAX_PATH + 16];
  const UINT folder = GetSystemDirectoryA(path, MAX_PATH);
  if (folder == 0 || folder >= MAX_PATH) return;
  for (const char* name = kLaterDlls; *name; name += std::strlen(name) + 1) {
    wsprintfA(path + folder, "\\%s.dll", name);
    LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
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
  } catch (const EBookDamaged&) {
    ReportDamagedBook(application->Title());
    exitCode = 2;
  } catch (...) {
    ReportTopLevelError(std::current_exception());
    exitCode = 1;
  }
  return exitCode;
}
