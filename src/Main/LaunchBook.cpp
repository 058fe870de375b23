// The launch decision: after a complete extraction, a run-direct book whose main file is not
// an ".opf" book goes to the shell and keeps its files; every other book is shown by the
// launcher window and its folder is removed afterwards.
#include "Main/LaunchBook.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "ExtractBook/ExtractBook.h"
#include "Main/LauncherWindow.h"
#include "platform/base/Handles.h"
#include "platform/base/WideText.h"
#include "platform/files/FileSystem.h"
#include "platform/forms/Application.h"

namespace {

// The executable's own path, whole: the name a reader or publisher gave the book may lie
// outside the ANSI code page, and its folders may run past MAX_PATH. Such a path opens only
// with the prefix that turns off the system's parsing of names; the loader gives the path
// absolute, on a drive or a share, the form the prefix needs, so it is read in behind room
// for the prefix.
std::wstring OwnPath() {
  constexpr wchar_t kShare[] = L"\\\\?\\UNC";
  constexpr size_t kRoom = std::size(kShare) - 1;
  for (DWORD size = MAX_PATH;; size *= 2) {
    std::wstring buffer(kRoom + size, L'\0');
    wchar_t* const path = buffer.data() + kRoom;
    const DWORD length = GetModuleFileNameW(nullptr, path, size);
    if (length >= size) continue;
    if (length < MAX_PATH || (path[0] == L'\\' && path[1] == L'?')) return path;
    // "\\server\share\..." becomes "\\?\UNC\server\share\..." (the "C" over the
    // share's first backslash), "C:\..." becomes "\\?\C:\...".
    const bool share = path[0] == L'\\';
    wchar_t* const start = share ? path - (kRoom - 1) : path - 4;
    std::copy_n(kShare, share ? kRoom : 4, start);
    return start;
  }
}

// From the own path to the book's route. keepFiles is assigned once, right after the main
// file was found and before anything on the chosen route can fail.
void OpenBook(TExtractBook& extractor, bool& keepFiles) {
  if (!extractor.ExtractFrom(OwnPath())) return;
  const std::string mainFile = extractor.GetMainFilePath();
  if (!FileExists(mainFile)) return;

  const bool shellRoute = extractor.FRunDirect && !SameText(ExtractFileExt(mainFile), ".opf");
  keepFiles = shellRoute;
  if (shellRoute) {
    // The extractor still holds the book folder, so the program starts from this launcher's
    // own files.
    ShellOpen(mainFile, "", "", SW_SHOW);
    return;
  }

  std::unique_ptr<TfmLauncher> launcher;
  Application().CreateForm(launcher);
  // The publisher's title, as the taskbar button shows it.
  SetWholeWindowText(launcher->Handle(), Application().Title());
  launcher->SetBookFolder(extractor.BookFolder());
  // Should the session end while the book is shown or read, the system ends the process soon
  // after telling it: the book is closed as the reader's close would close it, and its folder
  // removed, before that.
  struct TShownBook {
    std::unique_ptr<TfmLauncher>& Launcher;
    TExtractBook& Extractor;
  } shown{launcher, extractor};
  Application().SetSessionEnd(
      [](void* context) {
        auto& book = *static_cast<TShownBook*>(context);
        book.Launcher.reset();
        try {
          book.Extractor.RemoveBookFolder();
        } catch (...) {
          // Nobody is left to tell: what could not be removed stays, as after a killed launcher.
        }
      },
      &shown);
  const TFinally sessionEndGone([] { Application().SetSessionEnd(nullptr, nullptr); });
  launcher->ShowBook(mainFile);
  // Leaving this scope destroys the window, on errors too, before the folder goes.
}

}  // namespace

void ShellOpen(const std::string& fileName, const std::string& params, const std::string& dir,
               int showCmd) {
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = Application().Handle();
  info.lpFile = fileName.c_str();
  info.lpParameters = params.c_str();
  info.lpDirectory = dir.c_str();
  info.nShow = showCmd;
  if (!ShellExecuteExA(&info)) return;
  if (info.hProcess) {
    // Never for its end: the launcher has nothing more to do once the program is running.
    WaitForInputIdle(info.hProcess, kShellSettleMs);
    CloseHandle(info.hProcess);
  } else {
    Sleep(kShellSettleMs);
  }
}

void LaunchBook() {
  auto extractor = std::make_unique<TExtractBook>();
  bool KeepFiles = true;
  try {
    OpenBook(*extractor, KeepFiles);
  } catch (...) {
    if (!KeepFiles) {
      // The error already on its way is the one the reader must see; a second one from the
      // removal would only hide it.
      try {
        extractor->RemoveBookFolder();
      } catch (...) {
      }
    }
    throw;
  }
  if (!KeepFiles) extractor->RemoveBookFolder();
}
