// Message boxes of another process: found among its top-level windows, read through their
// static text control, closed with IDOK.
#include "tests/e2e/MessageBoxes.h"

#include <vector>

#include "tests/e2e/TopWindows.h"

namespace e2e {
namespace {

// Message boxes give their text control the id 0xFFFF on Windows and on Wine alike.
constexpr int kMessageTextId = 0xFFFF;

BOOL CALLBACK CollectTextStatics(HWND child, LPARAM param) {
  char className[64] = {};
  GetClassNameA(child, className, sizeof className);
  const LONG style = GetWindowLongA(child, GWL_STYLE);
  if (lstrcmpiA(className, "Static") == 0 && (style & SS_TYPEMASK) != SS_ICON)
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
  return TRUE;
}

std::string MessageText(HWND box) {
  if (HWND text = GetDlgItem(box, kMessageTextId)) return TextOf(text).value_or("");
  // Any other implementation: the longest text among the non-icon statics.
  std::vector<HWND> statics;
  EnumChildWindows(box, CollectTextStatics, reinterpret_cast<LPARAM>(&statics));
  std::string longest;
  for (HWND child : statics) {
    const std::string text = TextOf(child).value_or("");
    if (text.size() > longest.size()) longest = text;
  }
  return longest;
}

}  // namespace

std::optional<MessageBoxSeen> WaitForMessageBox(const Process& process, const std::string& caption,
                                                DWORD timeoutMs) {
  const auto window = WaitForWindow(
      process,
      [&](const WindowInfo& w) {
        return w.Shown() && w.className == kDialogClass &&
               (caption.empty() || w.caption == caption);
      },
      timeoutMs);
  if (!window) return std::nullopt;
  return MessageBoxSeen{window->handle, window->caption, MessageText(window->handle)};
}

void Dismiss(const MessageBoxSeen& box) { Answer(box, IDOK); }

void Answer(const MessageBoxSeen& box, int buttonId) {
  PostMessageA(box.handle, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), 0);
}

}  // namespace e2e
