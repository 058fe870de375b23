// The launcher's error reports as another process sees them: standard message boxes (dialog
// class "#32770") found by caption, their text read, and dismissed with OK.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "tests/e2e/Process.h"

namespace e2e {

inline constexpr char kDialogClass[] = "#32770";

struct MessageBoxSeen {
  HWND handle = nullptr;
  std::string caption;
  std::string text;
};

// Waits for a shown message box of the process with this caption (any caption when empty);
// nothing when the process ends first or timeoutMs passes.
std::optional<MessageBoxSeen> WaitForMessageBox(const Process& process, const std::string& caption,
                                                DWORD timeoutMs);
// Presses OK.
void Dismiss(const MessageBoxSeen& box);
// Presses the button with this id (IDNO, IDCANCEL, ...).
void Answer(const MessageBoxSeen& box, int buttonId);

}  // namespace e2e
