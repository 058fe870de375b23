// The kit's own helpers, checked against the stand-in program, so that a failing launcher test
// points at the launcher and not at the way the test reads windows.
#include <gtest/gtest.h>

#include "tests/e2e/MessageBoxes.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/TopWindows.h"
#include "tests/support/LayoutSizes.h"

namespace e2e {
namespace {

const std::string kStandIn = QUIVO_E2E_STANDIN;
constexpr DWORD kBound = 30000;

TEST(KitProcess, GivesTheExitCodeAndEndsAHungChild) {
  const Process unknownMode = Process::Start(kStandIn, "nonsense");
  EXPECT_EQ(unknownMode.Wait(kBound), 2u);

  // Kept outside the block, since the id is needed after the Process object is gone.
  DWORD id = 0;
  {
    const Process hung = Process::Start(kStandIn, "window");
    id = hung.Id();
    // Seeing the window first gives the empty list at the end its meaning: the window went away,
    // rather than never having come up.
    ASSERT_TRUE(WaitForWindow(
        hung, [](const WindowInfo& w) { return w.visible; }, kBound));
    // No value means that the child was still running after 50 ms; an exit code of 0 would count
    // as a value.
    EXPECT_FALSE(hung.Wait(50));
  }
  EXPECT_TRUE(TopWindowsOf(id).empty()) << "the child outlived its Process object";
}

TEST(KitWindows, ReadsTheDialogAndClicksItsButton) {
  const Process process = Process::Start(kStandIn, "dialog 1000");
  const auto dialog = WaitForWindow(
      process, [](const WindowInfo& w) { return w.visible && w.caption == "Extracting Files..."; },
      kBound);
  ASSERT_TRUE(dialog);
  const WindowLook look = LookOf(dialog->handle);
  EXPECT_EQ(look.clientWidth, layouts::kProgressClientWidth);
  EXPECT_EQ(look.clientHeight, layouts::kProgressClientHeight);
  EXPECT_FALSE(look.style & WS_SYSMENU);
  EXPECT_TRUE(look.exStyle & WS_EX_TOPMOST);

  HWND bar = FindChild(dialog->handle, "msctls_progress32");
  ASSERT_NE(bar, nullptr);
  // The upper end is the 1000 passed on the command line.
  EXPECT_EQ(BarRange(bar), (std::pair{0, 1000}));
  const auto position = BarPosition(bar);
  ASSERT_TRUE(position);
  // The check above passes for a position of 0 too, so this one shows that the bar has moved.
  EXPECT_GE(*position, 1);

  const std::string abort = "Abort";
  HWND button = FindChild(dialog->handle, "Button", &abort);
  ASSERT_NE(button, nullptr);
  PostClick(button);
  const RunWatch run = WatchUntilExit(process, kBound);
  EXPECT_EQ(run.exitCode, 0u);
}

TEST(KitBoxes, ReadsAndDismissesAMessageBox) {
  const Process process = Process::Start(kStandIn, "box");
  const auto box = WaitForMessageBox(process, "Application Error", kBound);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text,
            "Exception EReadError in module StandIn.exe at 00001234.\nStream read error.");
  Dismiss(*box);
  // Here the expected code is 1, where the dialog and main window runs end with 0.
  EXPECT_EQ(process.Wait(kBound), 1u);
}

TEST(KitWindows, ClosesAMainWindow) {
  const Process process = Process::Start(kStandIn, "window");
  const auto window = WaitForWindow(
      process, [](const WindowInfo& w) { return w.visible && w.caption == "Pagorin Quivo"; },
      kBound);
  ASSERT_TRUE(window);
  PostClose(window->handle);
  const RunWatch run = WatchUntilExit(process, kBound);
  EXPECT_EQ(run.exitCode, 0u);
}

}  // namespace
}  // namespace e2e
