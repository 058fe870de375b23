// The launcher's entry point: process-wide safety settings, the application object, the
// main procedure, and the exit code: 0 for every ordinary end (Abort and a second start among
// them), 2 after telling the reader that the book is damaged, 1 after the error report.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>

#include "ExtractBook/ExtractBook.h"
#include "Main/LaunchBook.h"
#include "Main/TopLevelReport.h"
#include "platform/base/WideText.h"
#include "platform/forms/Application.h"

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
  using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto setDefault = reinterpret_cast<TSetDefaultDllDirectories>(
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

// The application title: the product name in the executable's own version resource, which
// bookpack writes from the publisher's --title (with the file description beside it); an
// undressed launcher's is "Pagorin Quivo". The resource is searched for the name's key rather
// than walked block by block: the key occurs once, in the string table, as bookpack and the
// resource compiler write it. In UTF-8.
std::string ApplicationTitle() {
  constexpr wchar_t kKey[] = L"ProductName";
  constexpr size_t kKeyLength = std::size(kKey);  // with its terminating zero
  std::string title = "Pagorin Quivo";
  // The version information is resource 1 (QUIVO_VERSION_INFO_ID) of type 16 (RT_VERSION).
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));
  const auto* block =
      found ? static_cast<const wchar_t*>(LockResource(LoadResource(nullptr, found))) : nullptr;
  if (!block) return title;
  const size_t size = SizeofResource(nullptr, found) / sizeof(wchar_t);
  // A string's head (its length, its value's length and its type, a word each) stands in front
  // of its key; the value follows the key, aligned to four bytes.
  for (size_t at = 3; at + kKeyLength <= size; at += 2) {
    if (std::wmemcmp(block + at, kKey, kKeyLength) != 0) continue;
    const size_t valueLength = static_cast<uint16_t>(block[at - 2]);
    const size_t value = (at + kKeyLength + 1) & ~size_t{1};
    if (valueLength == 0 || value + valueLength > size) return title;
    size_t length = 0;
    while (length < valueLength && block[value + length] != L'\0') ++length;
    const std::wstring text(block + value, length);
    if (!text.empty()) title = Utf8From(text);
    return title;
  }
  return title;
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
    application->SetTitle(ApplicationTitle());
    LaunchBook();
  } catch (const EBookDamaged&) {
    ReportDamagedBook(application->Title());
    exitCode = 2;
  } catch (...) {
    ReportTopLevelError();
    exitCode = 1;
  }
  return exitCode;
}
