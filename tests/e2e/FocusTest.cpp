// The keyboard in the launcher window, as a reader meets it: once the window shows, the focus of
// the launcher's GUI thread is inside the browser control's windows, not on the form, so the
// page's keys work without a click; after the reader has been in another window and comes back,
// it is there again. Read from outside through GetGUIThreadInfo.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/BookFiles.h"
#include "tests/e2e/LauncherUnderTest.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/TopWindows.h"

namespace e2e {
namespace {

// Under emulation a launcher takes seconds to start and to answer.
constexpr DWORD kBound = 120000;

HWND FocusOfThread(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// Whether the focus lies in the browser control: the window the control made inside the form's
// browser container, or one of that window's own children.
bool InsideTheBrowser(HWND form, HWND focus) {
  const HWND container = FindChild(form, "QuivoWebBrowser");
  const HWND control = container != nullptr ? GetWindow(container, GW_CHILD) : nullptr;
  return control != nullptr && focus != nullptr && (focus == control || IsChild(control, focus));
}

// Waits, within the bound, until the focus of the thread lies in the browser; the focus seen last.
HWND WaitForFocusInTheBrowser(HWND form, DWORD thread) {
  HWND focus = nullptr;
  for (const ULONGLONG end = GetTickCount64() + kBound; GetTickCount64() < end; Sleep(20)) {
    focus = FocusOfThread(thread);
    if (InsideTheBrowser(form, focus)) break;
  }
  return focus;
}

std::string Described(HWND window) {
  if (window == nullptr) return "no window";
  const WindowInfo info = Describe(window);
  return "\"" + info.caption + "\" of class " + info.className;
}

// The other window the reader turns to: a plain window of the test's own.
class OtherWindow {
 public:
  OtherWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "QuivoFocusTestOther";
    RegisterClassA(&windowClass);
    window_ = CreateWindowA(windowClass.lpszClassName, "another program",
                            WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr, nullptr,
                            windowClass.hInstance, nullptr);
  }
  ~OtherWindow() { DestroyWindow(window_); }
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  HWND Handle() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// Brings the window to the front and waits (within the bound) until it is there; this test's
// own window needs its messages handled meanwhile.
bool Activate(HWND window) {
  SetForegroundWindow(window);
  for (const ULONGLONG end = GetTickCount64() + kBound; GetTickCount64() < end; Sleep(20)) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    if (GetForegroundWindow() == window) return true;
  }
  return false;
}

TEST(LauncherFocus, ThePageHasTheKeyboardWhenShownAndAfterTheReaderComesBack) {
  book::testing::TestBook book;
  book.id = NewBookId();
  book.prefix = LauncherBytes();
  const ScratchFolder scratch;
  const std::string exe = scratch.Path() + "\\QuivoBook.exe";
  WriteWholeFile(exe, book.Build());
  const Process process = Process::Start(exe);
  const auto shown = WaitForWindow(
      process,
      [](const WindowInfo& w) {
        return w.Shown() && w.caption == "Pagorin Quivo" && w.className == "TfmLauncher";
      },
      kBound);
  ASSERT_TRUE(shown) << Summary(TopWindowsOf(process.Id()));
  const HWND form = shown->handle;
  const DWORD thread = GetWindowThreadProcessId(form, nullptr);

  HWND focus = WaitForFocusInTheBrowser(form, thread);
  EXPECT_TRUE(InsideTheBrowser(form, focus)) << "when shown, the focus is on " << Described(focus);

  {
    const OtherWindow other;
    ASSERT_TRUE(Activate(other.Handle()));
    EXPECT_FALSE(InsideTheBrowser(form, FocusOfThread(thread)))
        << "away, the launcher has no focus";
    ASSERT_TRUE(Activate(form));
    focus = WaitForFocusInTheBrowser(form, thread);
    EXPECT_TRUE(InsideTheBrowser(form, focus))
        << "back again, the focus is on " << Described(focus);
  }

  PostClose(form);
  EXPECT_EQ(process.Wait(kBound), 0u);
  EXPECT_FALSE(FolderExists(BookFolder(book.id)));
  RemoveTree(BookFolder(book.id));
}

}  // namespace
}  // namespace e2e
