// The launcher window in-process: its size at creation, the choice between browser and desktop
// viewer, the viewer's lookup in the registry and its command line, the wait for the viewer's
// end, and the modal showing of the browser route.
#include "Main/LauncherWindow.h"

#include <exdispid.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "platform/base/Handles.h"
#include "platform/forms/Application.h"
#include "tests/support/RaisesError.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/viewer/FakeViewer.h"
#include "tests/support/viewer/ViewerRegistry.h"
#include "tests/support/win/TestFiles.h"
#include "tests/support/win/WindowPixels.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

RECT WorkArea() {
  RECT area{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const RECT& r) {
  char text[80];
  std::snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
  return text;
}

// The client area of a window in screen coordinates.
RECT ClientOnScreen(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  return client;
}

RECT WindowOnScreen(HWND window) {
  RECT bounds{};
  GetWindowRect(window, &bounds);
  return bounds;
}

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Books and viewer copies in a scratch folder with a space in its name, as readers' folders
// have; the scratch folder takes them all away.
class TBookFiles {
 public:
  // A folder below the scratch folder (relative path; "" for the scratch folder itself).
  std::string Folder(const std::string& relative) {
    const std::string path = relative.empty() ? FScratch.Path() : std::string(FScratch / relative);
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
  }
  // A small file below the scratch folder; its folders must exist.
  std::string File(const std::string& relative) {
    const std::string path = FScratch / relative;
    testsupport::WriteFileText(path, "<html>book</html>");
    EXPECT_EQ(testsupport::ReadFileText(path), "<html>book</html>") << path;
    return path;
  }
  std::string CopyOf(const std::string& source, const std::string& relative) {
    const std::string path = FScratch / relative;
    EXPECT_TRUE(CopyFileA(source.c_str(), path.c_str(), FALSE)) << path;
    return path;
  }

 private:
  testsupport::ScratchFolder FScratch{"launcher window"};
};

// Watches the launcher window from another thread while ShowBook runs on the GUI thread:
// records whether it was ever shown and, when it is, its bounds and the browser's, and then
// (when asked to) closes it as the reader would. Closing also keeps a test whose book wrongly
// took the browser route from waiting for ever in the modal showing.
class TWindowWatch {
 public:
  TWindowWatch(HWND form, HWND control, bool closeWhenShown)
      : FThread([this, form, control, closeWhenShown] { Watch(form, control, closeWhenShown); }) {}
  ~TWindowWatch() { Stop(); }
  TWindowWatch(const TWindowWatch&) = delete;
  TWindowWatch& operator=(const TWindowWatch&) = delete;

  void Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }

  bool everShown = false;
  bool zoomed = false;
  RECT windowRect{};
  RECT clientRect{};
  RECT controlRect{};

 private:
  void Watch(HWND form, HWND control, bool closeWhenShown) {
    while (!FStop) {
      if (IsWindowVisible(form)) {
        if (!everShown) {
          everShown = true;
          zoomed = IsZoomed(form);
          windowRect = WindowOnScreen(form);
          clientRect = ClientOnScreen(form);
          controlRect = WindowOnScreen(control);
        }
        if (closeWhenShown) {
          PostMessageA(form, WM_CLOSE, 0, 0);
          return;
        }
      }
      Sleep(10);
    }
  }

  std::atomic<bool> FStop{false};
  std::thread FThread;
};

class LauncherTest : public ::testing::Test {
 protected:
  static std::unique_ptr<TfmLauncher> CreateLauncher() {
    std::unique_ptr<TfmLauncher> launcher;
    Application().CreateForm(launcher);
    return launcher;
  }

  // What a run of ShowBook on the viewer route did.
  struct TViewerRun {
    int result = -1;
    long long milliseconds = 0;
    bool windowShown = false;
    std::vector<TViewerStart> starts;
  };

  TViewerRun RunViewerRoute(const std::string& book) {
    TViewerRun run;
    const auto launcher = CreateLauncher();
    TWindowWatch watch(launcher->Handle(), launcher->WebBrowser->ControlWindow(), true);
    const auto start = Clock::now();
    run.result = launcher->ShowBook(book);
    run.milliseconds = MillisecondsSince(start);
    watch.Stop();
    run.windowShown = watch.everShown || launcher->Visible();
    run.starts = FLog.Starts();
    return run;
  }

  TViewerRegistration FRegistry;
  TFakeViewerLog FLog;
  TBookFiles FScratch;
};

TEST_F(LauncherTest, CreationCoversTheWorkAreaWithTheBrowserFillingIt) {
  const auto launcher = CreateLauncher();
  const RECT area = WorkArea();
  EXPECT_EQ(area.left, launcher->Left());
  EXPECT_EQ(area.top, launcher->Top());
  EXPECT_EQ(area.right - area.left, launcher->Width());
  EXPECT_EQ(area.bottom - area.top, launcher->Height());
  EXPECT_TRUE(SameRect(area, WindowOnScreen(launcher->Handle())))
      << Describe(WindowOnScreen(launcher->Handle())) << " against " << Describe(area);
  EXPECT_EQ(alClient, launcher->WebBrowser->Align());
  ASSERT_NE(nullptr, launcher->WebBrowser->ControlWindow());
  EXPECT_TRUE(SameRect(ClientOnScreen(launcher->Handle()),
                       WindowOnScreen(launcher->WebBrowser->ControlWindow())));
  EXPECT_FALSE(IsWindowVisible(launcher->Handle()));
  EXPECT_FALSE(IsZoomed(launcher->Handle()));
  EXPECT_EQ("Pagorin Quivo", launcher->Caption());
  EXPECT_EQ(launcher.get(), Application().MainForm());
}

// The label "Launcher" lies under the browser: none of its text shows through the browser,
// although the label is drawn as soon as nothing covers it.
TEST_F(LauncherTest, TheLabelUnderTheBrowserIsNeverSeen) {
  const auto launcher = CreateLauncher();
  launcher->Show();
  Application().ProcessMessages();
  const TLabel* label = launcher->Label1;
  const RECT where{label->Left(), label->Top(), label->Left() + label->Width(),
                   label->Top() + label->Height()};
  EXPECT_EQ(TWindowPixels(launcher->Handle(), where).Ink(), 0);

  launcher->WebBrowser->SetAlign(alNone);
  launcher->WebBrowser->SetBounds(0, where.bottom + 8, launcher->ClientWidth(), 100);
  EXPECT_GT(TWindowPixels(launcher->Handle(), where).Ink(), 0) << "the label itself draws its text";
  launcher->Hide();
}

TEST_F(LauncherTest, AMissingMainFileShowsNothingWhateverItsExtension) {
  FRegistry.SetPath(FakeViewerPath());
  for (const char* name : {"missing.opf", "missing.html"}) {
    const TViewerRun run = RunViewerRoute(FScratch.Folder("") + "\\" + name);
    EXPECT_EQ(mrCancel, run.result) << name;
    EXPECT_FALSE(run.windowShown) << name;
    EXPECT_TRUE(run.starts.empty()) << name;
  }
}

// The viewer route: the viewer gets the book, the window stays hidden, and ShowBook comes back
// only once the viewer has ended.
TEST_F(LauncherTest, OpfBooksInAnyCaseGoToTheViewerAndAreAwaited) {
  const std::string viewer = FakeViewerPath();
  FRegistry.SetPath(viewer);
  const TScopedEnvironment lifetime("FAKEVIEWER_LIVE_MS", "700");
  for (const char* name : {"book.opf", "BOOK.OPF", "Book.Opf"}) {
    SCOPED_TRACE(name);
    const std::string book = FScratch.File(name);
    const TViewerRun run = RunViewerRoute(book);
    EXPECT_EQ(mrCancel, run.result);
    EXPECT_FALSE(run.windowShown);
    ASSERT_EQ(1u, run.starts.size());
    EXPECT_EQ(ViewerCommandLine(viewer, book), run.starts[0].commandLine);
    EXPECT_TRUE(ProcessEnded(run.starts[0].processId));
    EXPECT_GE(run.milliseconds, 700);
    DeleteFileA(FLog.Path().c_str());
  }
}

TEST_F(LauncherTest, PathsWithSpacesReachTheViewerWholeAndQuoted) {
  FScratch.Folder("Pagorin Viewer");
  FScratch.Folder("my books");
  const std::string viewer = FScratch.CopyOf(FakeViewerPath(), "Pagorin Viewer\\fake viewer.exe");
  const std::string book = FScratch.File("my books\\the lighthouse cat.opf");
  FRegistry.SetPath(viewer);
  const TViewerRun run = RunViewerRoute(book);
  EXPECT_EQ(mrCancel, run.result);
  ASSERT_EQ(1u, run.starts.size());
  EXPECT_EQ(ViewerCommandLine(viewer, book), run.starts[0].commandLine);
}

// A viewer whose end is only visible through its handle: its exit code is the one that
// otherwise means "still running". Without the handle test this wait would never end.
TEST_F(LauncherTest, AViewerEndingWithExitCode259IsNoticed) {
  FRegistry.SetPath(FakeViewerPath());
  const TScopedEnvironment exitCode("FAKEVIEWER_EXIT_CODE", "259");
  const TScopedEnvironment lifetime("FAKEVIEWER_LIVE_MS", "200");
  const TViewerRun run = RunViewerRoute(FScratch.File("book.opf"));
  EXPECT_EQ(mrCancel, run.result);
  ASSERT_EQ(1u, run.starts.size());
  EXPECT_TRUE(ProcessEnded(run.starts[0].processId));
}

// The end is noticed by the watch's ticks only, so even a viewer that ends at once is awaited
// until the first tick. The delay is printed, not judged.
TEST_F(LauncherTest, AViewerEndingAtOnceIsNoticedAtTheFirstTick) {
  FRegistry.SetPath(FakeViewerPath());
  FILETIME created, exited, kernelBefore, userBefore, kernelAfter, userAfter;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernelBefore, &userBefore);
  const TViewerRun run = RunViewerRoute(FScratch.File("book.opf"));
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernelAfter, &userAfter);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  const unsigned long long cpu100ns =
      ticks(kernelAfter) - ticks(kernelBefore) + ticks(userAfter) - ticks(userBefore);
  std::printf("viewer ending at once: ShowBook took %lld ms, GUI thread used %llu ms of CPU\n",
              run.milliseconds, cpu100ns / 10000);
  EXPECT_EQ(mrCancel, run.result);
  ASSERT_EQ(1u, run.starts.size());
  EXPECT_GE(run.milliseconds, 450);
}

// A viewer that hands the book to another process and ends at once ends the wait, although
// the other process still runs.
TEST_F(LauncherTest, AViewerHandingTheBookOnEndsTheWaitAtTheNextTick) {
  FRegistry.SetPath(FakeViewerPath());
  const TScopedEnvironment child("FAKEVIEWER_CHILD_MS", "5000");
  const std::string book = FScratch.File("book.opf");
  const TViewerRun run = RunViewerRoute(book);
  EXPECT_EQ(mrCancel, run.result);
  std::vector<TViewerStart> starts = FLog.Starts();
  for (int i = 0; i < 200 && starts.size() < 2; ++i) {
    Sleep(10);
    starts = FLog.Starts();
  }
  ASSERT_EQ(2u, starts.size());
  EXPECT_TRUE(ProcessEnded(starts[0].processId));
  EXPECT_FALSE(ProcessEnded(starts[1].processId));
  EXPECT_NE(std::string::npos, starts[1].commandLine.find(Quoted(book)));
  EXPECT_TRUE(WaitForProcessEnd(starts[1].processId, 15000));
}

TEST_F(LauncherTest, TheViewerIsFoundOnlyThroughAnExistingFileInAppPath) {
  const std::string viewer = FakeViewerPath();
  const std::string folder = OwnFolder().substr(0, OwnFolder().size() - 1);
  const TScopedEnvironment viewerFolder("QUIVO_VIEWER_DIR", folder);
  const std::string unexpanded = "%QUIVO_VIEWER_DIR%\\fakeviewer.exe";
  struct Case {
    const char* name;
    std::function<void(TViewerRegistration&)> setUp;
    std::string expectedPath;
    size_t expectedStarts;
  };
  const Case cases[] = {
      {"no key", [](TViewerRegistration&) {}, "", 0},
      {"no value",
       [&](TViewerRegistration& r) {
         r.SetPath(viewer);
         r.RemoveValue();
       },
       "", 0},
      {"empty value", [](TViewerRegistration& r) { r.SetPath(""); }, "", 0},
      {"a folder", [&](TViewerRegistration& r) { r.SetPath(folder); }, folder, 0},
      {"a missing file", [&](TViewerRegistration& r) { r.SetPath(folder + "\\none.exe"); },
       folder + "\\none.exe", 0},
      {"REG_EXPAND_SZ with a reference, used unexpanded",
       [&](TViewerRegistration& r) { r.SetPath(unexpanded, REG_EXPAND_SZ); }, unexpanded, 0},
      {"REG_EXPAND_SZ naming the viewer",
       [&](TViewerRegistration& r) { r.SetPath(viewer, REG_EXPAND_SZ); }, viewer, 1},
      {"REG_SZ naming the viewer", [&](TViewerRegistration& r) { r.SetPath(viewer); }, viewer, 1},
  };
  const std::string book = FScratch.File("book.opf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FRegistry.RemoveKey();
    DeleteFileA(FLog.Path().c_str());
    c.setUp(FRegistry);
    EXPECT_EQ(c.expectedPath, CreateLauncher()->GetViewerPath());
    const TViewerRun run = RunViewerRoute(book);
    EXPECT_EQ(mrCancel, run.result);
    EXPECT_FALSE(run.windowShown);
    EXPECT_EQ(c.expectedStarts, run.starts.size());
  }
}

// Both builds read the viewer's key in the 32-bit view, where its 32-bit installer writes it,
// so the 64-bit launcher finds the same viewer as the 32-bit one and never one that only a
// 64-bit program registered.
TEST_F(LauncherTest, TheViewerIsLookedUpInThe32BitRegistryView) {
  TViewerRegistration registration64(KEY_WOW64_64KEY);
  const std::string viewer32 = FakeViewerPath();
  const std::string viewer64 = FScratch.CopyOf(FakeViewerPath(), "viewer64.exe");
  struct Case {
    const char* name;
    bool in32;
    bool in64;
    std::string expected;
  };
  const Case cases[] = {
      {"32-bit view only", true, false, viewer32},
      {"64-bit view only", false, true, ""},
      {"both views, different paths", true, true, viewer32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FRegistry.RemoveKey();
    registration64.RemoveKey();
    if (c.in32) FRegistry.SetPath(viewer32);
    if (c.in64) registration64.SetPath(viewer64);
    EXPECT_EQ(c.expected, CreateLauncher()->GetViewerPath());
  }
}

TEST_F(LauncherTest, AppPathOfAnotherTypeRaisesTheRegistryError) {
  FRegistry.SetDword(1);
  const std::string book = FScratch.File("book.opf");
  const auto launcher = CreateLauncher();
  EXPECT_TRUE(testsupport::RaisesError<ERegistryException>([&] { launcher->ShowBook(book); },
                                                           "Invalid data type for 'AppPath'"));
  EXPECT_FALSE(launcher->Visible());
  EXPECT_TRUE(FLog.Starts().empty());
}

// Every other main file is shown in the window's browser: the window covers the work area,
// the browser fills it and has the plain path, and closing the window ends ShowBook with 2.
TEST_F(LauncherTest, OtherBooksAreShownInTheBrowserUntilTheWindowCloses) {
  FRegistry.SetPath(FakeViewerPath());
  FScratch.Folder("my.folder");
  for (const char* name : {"book.opf.html", "book", "my.folder\\book"}) {
    SCOPED_TRACE(name);
    const std::string book = FScratch.File(name);
    const auto launcher = CreateLauncher();
    TWindowWatch watch(launcher->Handle(), launcher->WebBrowser->ControlWindow(), true);
    const int result = launcher->ShowBook(book);
    watch.Stop();
    EXPECT_EQ(mrCancel, result);
    EXPECT_TRUE(watch.everShown);
    EXPECT_FALSE(watch.zoomed);
    EXPECT_TRUE(SameRect(WorkArea(), watch.windowRect)) << Describe(watch.windowRect);
    EXPECT_TRUE(SameRect(watch.clientRect, watch.controlRect))
        << Describe(watch.controlRect) << " in " << Describe(watch.clientRect);
    EXPECT_FALSE(IsWindowVisible(launcher->Handle()));
    TComString url;
    ASSERT_EQ(S_OK, launcher->WebBrowser->DefaultInterface()->get_LocationURL(url.Receive()));
    EXPECT_EQ(L"file://" + Widen(book), std::wstring(url ? url.Get() : L""));
    EXPECT_TRUE(FLog.Starts().empty());
  }
}

// What the windows of a shown launcher received, recorded on the GUI thread by window
// procedures put in front of the focused window's and the form's own.
struct TReceived {
  std::vector<WPARAM> keys;     // WM_KEYDOWN at the focused window
  std::vector<WPARAM> letters;  // WM_CHAR beyond ASCII at the focused window
  int commands = 0;             // WM_COMMAND at the form
  WNDPROC focusProc = nullptr;
  WNDPROC formProc = nullptr;

  static TReceived& Now() {
    static TReceived received;
    return received;
  }
  static LRESULT CALLBACK AtFocus(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) Now().keys.push_back(wParam);
    if (message == WM_CHAR && wParam >= 0x80) Now().letters.push_back(wParam);
    return CallWindowProcW(Now().focusProc, window, message, wParam, lParam);
  }
  static LRESULT CALLBACK AtForm(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) ++Now().commands;
    return CallWindowProcW(Now().formProc, window, message, wParam, lParam);
  }
};

// The thread's keyboard focus as the system keeps it for the launcher's GUI thread.
HWND FocusOf(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// The reader at the keyboard: once the book's window shows, the page has the focus; every key
// the page declines reaches it as the key it is (no dialog navigation makes Enter, Esc, Tab or
// an arrow a command of the form), typed text arrives whole, and Alt+F4 closes the window as
// the reader's close.
TEST_F(LauncherTest, ThePageHasTheKeyboardAndGetsKeysAndTextAsTheyAre) {
  const std::string book = FScratch.File("book.html");
  const auto launcher = CreateLauncher();
  const HWND form = launcher->Handle();
  const HWND control = launcher->WebBrowser->ControlWindow();
  const DWORD gui = GetCurrentThreadId();
  const WPARAM keys[] = {VK_RETURN, VK_ESCAPE, VK_TAB,  VK_LEFT, VK_RIGHT,
                         VK_UP,     VK_DOWN,   VK_NEXT, VK_SPACE};
  const WPARAM letters[] = {0x03A9, 0x4E2D};  // Omega, and the CJK "middle"
  TReceived::Now() = TReceived();
  HWND focus = nullptr;
  std::thread reader([&] {
    for (int i = 0; i < 3000 && !IsWindowVisible(form); ++i) Sleep(10);
    for (int i = 0; i < 300 && focus == nullptr; ++i, Sleep(10)) focus = FocusOf(gui);
    if (focus == nullptr) {
      PostMessageA(form, WM_CLOSE, 0, 0);
      return;
    }
    TReceived::Now().focusProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(focus, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TReceived::AtFocus)));
    TReceived::Now().formProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(form, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TReceived::AtForm)));
    for (const WPARAM key : keys) {
      const LPARAM scan =
          static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC)) << 16;
      PostMessageW(focus, WM_KEYDOWN, key, 1 | scan);
      PostMessageW(focus, WM_KEYUP, key, 1 | scan | 0xC0000000);
    }
    for (const WPARAM letter : letters) PostMessageW(focus, WM_CHAR, letter, 1);
    // Alt+F4, last: the messages before it are handled first.
    PostMessageW(focus, WM_SYSKEYDOWN, VK_F4,
                 1 | (MapVirtualKeyW(VK_F4, MAPVK_VK_TO_VSC) << 16) | (1 << 29));
  });
  const int result = launcher->ShowBook(book);
  reader.join();
  ASSERT_NE(nullptr, focus) << "a focus on the GUI thread";
  EXPECT_TRUE(focus == control || IsChild(control, focus))
      << "the focus is inside the browser control";
  EXPECT_EQ(std::vector<WPARAM>(std::begin(keys), std::end(keys)), TReceived::Now().keys);
  EXPECT_EQ(std::vector<WPARAM>(std::begin(letters), std::end(letters)), TReceived::Now().letters);
  EXPECT_EQ(0, TReceived::Now().commands) << "no key became a command of the form";
  EXPECT_EQ(mrCancel, result) << "Alt+F4 is the reader's close";
  SetWindowLongPtrW(focus, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TReceived::Now().focusProc));
  SetWindowLongPtrW(form, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TReceived::Now().formProc));
}

// A page's window.close(): the control's question is cancelled and the window closes as the
// reader's close would, with result 2.
TEST_F(LauncherTest, WindowCloseFromThePageEndsTheShowingAsTheReadersClose) {
  const std::string book = FScratch.File("book.html");
  const auto launcher = CreateLauncher();
  VARIANT arguments[2];
  VARIANT_BOOL cancel = VARIANT_FALSE;
  arguments[1].vt = VT_BOOL;
  arguments[1].boolVal = VARIANT_FALSE;
  arguments[0].vt = VT_BOOL | VT_BYREF;
  arguments[0].pboolVal = &cancel;
  DISPPARAMS params{arguments, nullptr, 2, 0};
  ASSERT_NE(nullptr, launcher->WebBrowser->Host());
  EXPECT_EQ(S_OK, launcher->WebBrowser->Host()->Events()->Invoke(
                      DISPID_WINDOWCLOSING, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                      nullptr, nullptr, nullptr));
  EXPECT_EQ(VARIANT_TRUE, cancel) << "the control asks nothing";
  MSG close;
  ASSERT_TRUE(PeekMessageA(&close, launcher->Handle(), WM_CLOSE, WM_CLOSE, PM_NOREMOVE))
      << "the window is asked to close";
  EXPECT_EQ(mrCancel, launcher->ShowBook(book));
  EXPECT_FALSE(IsWindowVisible(launcher->Handle()));
}

// Moved to a display of another density, the window tells the control, whose page zooms to the
// density's percentage.
TEST_F(LauncherTest, TheZoomFollowsTheDisplaysDensity) {
  const auto launcher = CreateLauncher();
  EXPECT_EQ(0, launcher->WebBrowser->OpticalZoom()) << "no zoom is set before the density changes";
  const std::pair<int, int> cases[] = {{144, 150}, {192, 200}, {96, 100}};
  for (const auto& [density, percent] : cases) {
    const RECT bounds = WindowOnScreen(launcher->Handle());
    SendMessageA(launcher->Handle(), WM_DPICHANGED, MAKEWPARAM(density, density),
                 reinterpret_cast<LPARAM>(&bounds));
    EXPECT_EQ(percent, launcher->WebBrowser->OpticalZoom()) << density << " dpi";
    EXPECT_EQ(density, launcher->PixelsPerInch());
  }
}

// The watch's test on its own: a zero handle, a running process, and processes that ended with
// different codes, 259 among them.
TEST(IsProcessRunning, TellsARunningProcessFromAnEndedOne) {
  const TFakeViewerLog log;
  const auto start = [&](const std::string& options) {
    std::string commandLine = Quoted(FakeViewerPath());
    commandLine.append(" ")
        .append(options)
        .append(" ")
        .append(Quoted(std::string("--log=").append(log.Path())))
        .append(" book.opf");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    // Only the process is watched: its thread's handle goes at once.
    const TKernelHandle thread(process.hThread);
    return TKernelHandle(process.hProcess);
  };
  EXPECT_FALSE(IsProcessRunning(nullptr));

  {
    const TKernelHandle running = start("--live-ms=20000");
    EXPECT_TRUE(IsProcessRunning(running.Get()));
    TerminateProcess(running.Get(), 0);
    WaitForSingleObject(running.Get(), 5000);
    EXPECT_FALSE(IsProcessRunning(running.Get()));
  }

  for (const char* exitCode : {"0", "3", "259"}) {
    const TKernelHandle ended = start(std::string("--exit-code=") + exitCode);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ended.Get(), 10000));
    EXPECT_FALSE(IsProcessRunning(ended.Get())) << "exit code " << exitCode;
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::unique_ptr<TApplication> application = TApplication::Create();
  application->Initialize();
  application->SetTitle("Pagorin Quivo");
  return RUN_ALL_TESTS();
}
