// The launcher's error reports as another process sees them: standard message boxes (dialog
// class "#32770") found by caption, their text read, and dismissed with OK.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "tests/e2e/Process.h"

namespace e2e {

inline constexpr char kDialogClass[] = "#32770";
// The application title of a book that its publisher did not dress with one.
inline constexpr char kApplicationTitle[] = "Pagorin Quivo";
// The one text that tells a reader their copy of the book is damaged, and the exit code after it.
inline constexpr char kDamagedBookText[] =
    "This book is damaged or incomplete and cannot be opened.\n\nPlease download it again, or "
    "ask its publisher for a new copy.";
inline constexpr DWORD kDamagedBookExitCode = 2;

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
