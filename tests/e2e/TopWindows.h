// Finding and reading another process's windows through plain Win32: its top-level windows,
// their children, captions, styles and client sizes, progress bars and buttons.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/Process.h"

namespace e2e {

struct WindowInfo {
  HWND handle = nullptr;
  std::string caption;
  std::string className;
  bool visible = false;
  int width = 0;
  int height = 0;
  // Visible and of some size: the zero-sized application window that only carries the
  // taskbar button does not count as shown.
  bool Shown() const { return visible && width > 0 && height > 0; }
};

WindowInfo Describe(HWND window);
std::vector<WindowInfo> TopWindowsOf(DWORD processId);

using WindowTest = std::function<bool(const WindowInfo&)>;

// Polls the process's top-level windows until one passes the test. Gives nothing back when the
// process ends first or timeoutMs passes.
std::optional<WindowInfo> WaitForWindow(const Process& process, const WindowTest& test,
                                        DWORD timeoutMs);

// Shown top-level windows seen while waiting for the process to end, and its exit code
// (nothing when it did not end in time).
struct RunWatch {
  std::optional<DWORD> exitCode;
  std::vector<WindowInfo> shownWindows;
};
RunWatch WatchUntilExit(const Process& process, DWORD timeoutMs);
std::string Summary(const std::vector<WindowInfo>& windows);

// A window's text in UTF-16, as the caption and the taskbar show it (GetWindowTextW reads a
// top-level window of another process without waiting on its owner).
std::wstring WideTextOf(HWND window);
// The text of the process's application window, which labels its taskbar button.
std::optional<std::wstring> ApplicationTitleOf(const Process& process);

// The first direct or deeper child of the given class (and text, when given).
HWND FindChild(HWND parent, const std::string& className, const std::string* text = nullptr);

// A window's text read with WM_GETTEXT, which also works for controls of another process (the
// owner must be handling messages; the wait for it is bounded).
std::optional<std::string> TextOf(HWND window, DWORD timeoutMs = 5000);

struct WindowLook {
  LONG style = 0;
  LONG exStyle = 0;
  int clientWidth = 0;
  int clientHeight = 0;
};
WindowLook LookOf(HWND window);

// A progress bar's range and position; nothing when its owner does not answer in time.
std::optional<std::pair<int, int>> BarRange(HWND bar, DWORD timeoutMs = 5000);
std::optional<int> BarPosition(HWND bar, DWORD timeoutMs = 5000);

// Queues a click; it takes effect whenever the owner next handles its messages.
void PostClick(HWND button);
void PostClose(HWND window);

}  // namespace e2e
