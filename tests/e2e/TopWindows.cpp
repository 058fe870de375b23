// Window enumeration by process, bounded waits for windows, and reading controls that belong
// to another process.
#include "tests/e2e/TopWindows.h"

#include <commctrl.h>

#include <iterator>
#include <sstream>

namespace e2e {
namespace {

// The pause between two looks at the windows, and so roughly how long a window may exist without
// being noticed.
constexpr DWORD kPollMs = 10;

std::string ClassNameOf(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// The parameter points to the wanted process id and the list to fill. Returning TRUE keeps the
// enumeration going, since one process can own several top-level windows.
BOOL CALLBACK CollectIfOwned(HWND window, LPARAM param) {
  auto* found = reinterpret_cast<std::pair<DWORD, std::vector<WindowInfo>*>*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == found->first) found->second->push_back(Describe(window));
  return TRUE;
}

// Borrows FindChild's arguments, which outlive the search because EnumChildWindows returns after
// its last callback. A null text accepts any text.
struct ChildSearch {
  const std::string& className;
  const std::string* text;
  HWND result = nullptr;
};

// The class is compared first because it needs no answer from the owner, while TextOf sends a
// message and may wait. A control that does not answer gives nullopt, which differs from any
// string, so it is passed over. FALSE stops the search at the first match.
BOOL CALLBACK MatchChild(HWND child, LPARAM param) {
  auto* search = reinterpret_cast<ChildSearch*>(param);
  if (ClassNameOf(child) != search->className) return TRUE;
  if (search->text && TextOf(child) != *search->text) return TRUE;
  search->result = child;
  return FALSE;
}

}  // namespace

// A snapshot taken in several calls. If the window disappears meanwhile, the remaining fields stay
// empty or zero, and zero sizes make Shown() false.
WindowInfo Describe(HWND window) {
  WindowInfo info;
  info.handle = window;
  // GetWindowTextA reads a top-level window's caption without waiting on its owner.
  char caption[512] = {};
  GetWindowTextA(window, caption, sizeof caption);
  info.caption = caption;
  info.className = ClassNameOf(window);
  info.visible = IsWindowVisible(window) != FALSE;
  RECT frame{};
  GetWindowRect(window, &frame);
  info.width = frame.right - frame.left;
  info.height = frame.bottom - frame.top;
  return info;
}

std::vector<WindowInfo> TopWindowsOf(DWORD processId) {
  std::vector<WindowInfo> windows;
  std::pair<DWORD, std::vector<WindowInfo>*> search{processId, &windows};
  EnumWindows(CollectIfOwned, reinterpret_cast<LPARAM>(&search));
  return windows;
}

std::optional<WindowInfo> WaitForWindow(const Process& process, const WindowTest& test,
                                        DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  // The look comes before both exit checks, so even a timeout of 0 examines the windows once.
  do {
    for (const WindowInfo& window : TopWindowsOf(process.Id()))
      if (test(window)) return window;
    if (!process.Running()) return std::nullopt;
    Sleep(kPollMs);
  } while (GetTickCount64() < deadline);
  return std::nullopt;
}

RunWatch WatchUntilExit(const Process& process, DWORD timeoutMs) {
  RunWatch watch;
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  do {
    for (const WindowInfo& window : TopWindowsOf(process.Id())) {
      if (!window.Shown()) continue;
      bool known = false;
      // Windows are told apart by handle, so each is recorded once, as it was when first seen
      // shown. A later change of caption is not recorded.
      for (const WindowInfo& seen : watch.shownWindows) known |= seen.handle == window.handle;
      if (!known) watch.shownWindows.push_back(window);
    }
    // The bounded wait is also the pause between looks. The loop tests whether a code is present
    // and not its value, so exit code 0 ends it too.
    watch.exitCode = process.Wait(kPollMs);
  } while (!watch.exitCode && GetTickCount64() < deadline);
  return watch;
}

std::string Summary(const std::vector<WindowInfo>& windows) {
  std::ostringstream out;
  for (const WindowInfo& window : windows)
    out << "[" << window.className << " \"" << window.caption << "\"] ";
  return out.str();
}

// Gives null when nothing matches. With a text given, each child of the right class may cost up to
// TextOf's default timeout.
HWND FindChild(HWND parent, const std::string& className, const std::string* text) {
  ChildSearch search{className, text};
  EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
  return search.result;
}

// Nothing means that the owner failed to answer, while an empty string is a real, empty text. The
// buffer holds the terminator too, so at most 4095 characters come back.
std::optional<std::string> TextOf(HWND window, DWORD timeoutMs) {
  char text[4096] = {};
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, timeoutMs, &copied))
    return std::nullopt;
  return std::string(text, copied);
}

WindowLook LookOf(HWND window) {
  WindowLook look;
  look.style = GetWindowLongA(window, GWL_STYLE);
  look.exStyle = GetWindowLongA(window, GWL_EXSTYLE);
  RECT client{};
  GetClientRect(window, &client);
  look.clientWidth = client.right - client.left;
  look.clientHeight = client.bottom - client.top;
  return look;
}

std::optional<std::pair<int, int>> BarRange(HWND bar, DWORD timeoutMs) {
  // With no PBRANGE pointer (it would not cross the process boundary) PBM_GETRANGE returns the
  // limit that wParam asks for: TRUE the low one, FALSE the high one.
  DWORD_PTR low = 0, high = 0;
  // The limits are asked for one after the other, so the call can take up to twice timeoutMs. One
  // failure discards both.
  if (!SendMessageTimeoutA(bar, PBM_GETRANGE, TRUE, 0, SMTO_ABORTIFHUNG, timeoutMs, &low) ||
      !SendMessageTimeoutA(bar, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, timeoutMs, &high))
    return std::nullopt;
  return std::pair{static_cast<int>(low), static_cast<int>(high)};
}

std::optional<int> BarPosition(HWND bar, DWORD timeoutMs) {
  DWORD_PTR position = 0;
  if (!SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &position))
    return std::nullopt;
  return static_cast<int>(position);
}

// Posting returns at once, so a click handler that opens a modal box cannot block the caller as a
// sent message would.
void PostClick(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

// DestroyWindow works only for windows of the calling thread; WM_CLOSE asks the owner to close its
// window itself.
void PostClose(HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); }

std::wstring WideTextOf(HWND window) {
  wchar_t text[512] = {};
  // The size is in characters and not in bytes, so sizeof would be twice too large here. Longer
  // text is cut to 511 characters.
  GetWindowTextW(window, text, static_cast<int>(std::size(text)));
  return text;
}

// Visibility is not tested, so a hidden application window gives its title as well.
std::optional<std::wstring> ApplicationTitleOf(const Process& process) {
  for (const WindowInfo& window : TopWindowsOf(process.Id()))
    if (window.className == "TApplication") return WideTextOf(window.handle);
  return std::nullopt;
}

}  // namespace e2e
