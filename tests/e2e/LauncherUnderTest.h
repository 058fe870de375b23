// The launcher executable the end-to-end tests run: this build's own (QUIVO_E2E_LAUNCHER,
// defined per test program), or the one named by the environment variable of the same name,
// for a run on a real Windows machine against a shipped stub.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/base/Handles.h"
#include "tests/e2e/BookFiles.h"
#include "tests/e2e/MessageBoxes.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/TopWindows.h"

namespace e2e {

// The caption the launcher gives its progress dialog while it extracts.
inline constexpr char kDialogCaption[] = "Extracting Files...";

inline std::string LauncherPath() {
  const char* chosen = std::getenv("QUIVO_E2E_LAUNCHER");
  return chosen && *chosen ? chosen : QUIVO_E2E_LAUNCHER;
}

// Every build of the launcher looks for the desktop book viewer in the 32-bit view of the
// registry, where the viewer's own (32-bit) installer registers it.
inline constexpr REGSAM kViewerView = KEY_WOW64_32KEY;

// Whether this machine names a desktop book viewer. Tests of ".opf" books that rely on the
// launcher finding none skip themselves where one is registered.
inline bool ViewerRegistered() {
  TRegistryKey viewer;
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Lumbrix\\Pagorin", 0, KEY_READ | kViewerView,
                       viewer.Receive()) == ERROR_SUCCESS;
}

// The launcher's progress dialog once shown, with the two controls the tests read and click
// (either is null when the dialog lacks it).
struct ProgressDialogSeen {
  WindowInfo window;
  HWND bar = nullptr;
  HWND abort = nullptr;
};

inline std::optional<ProgressDialogSeen> WaitForProgressDialog(const Process& process,
                                                               DWORD boundMs) {
  const auto window = WaitForWindow(
      process, [](const WindowInfo& w) { return w.Shown() && w.caption == kDialogCaption; },
      boundMs);
  if (!window) return std::nullopt;
  const std::string abort = "Abort";
  return ProgressDialogSeen{*window, FindChild(window->handle, "msctls_progress32"),
                            FindChild(window->handle, "Button", &abort)};
}

// The launcher window of a book its publisher gave no title of its own: shown, with the
// application title, and no message box (the launcher's reports carry the same caption).
inline bool IsLauncherWindow(const WindowInfo& w) {
  return w.Shown() && w.caption == kApplicationTitle && w.className != kDialogClass;
}

inline const Bytes& LauncherBytes() {
  static const Bytes kBytes = ReadWholeFile(LauncherPath());
  return kBytes;
}

}  // namespace e2e
