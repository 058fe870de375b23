// The launcher's taskbar button on each of its three routes. The button belongs to the
// launcher's hidden application window; while that window is visible the button is on the
// taskbar. It must be there exactly while one of the launcher's forms (the progress dialog, the
// launcher window) is on screen: in particular not while the desktop viewer has the book.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/BookFiles.h"
#include "tests/e2e/LauncherUnderTest.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/TopWindows.h"
#include "tests/support/viewer/FakeViewer.h"
#include "tests/support/viewer/ViewerRegistry.h"

namespace e2e {
namespace {

using book::testing::ToBytes;

constexpr DWORD kBound = 60000;
// The launcher passes through states on its way from one window to the next (the application
// window shown a moment before the dialog, say): a few milliseconds natively, up to some hundred
// under emulation on a busy machine. What a reader can see lasts longer than this.
constexpr ULONGLONG kSteadyMs = 300;
constexpr char kMarkedExtension[] = ".qvbar";

// One look at the launcher's top-level windows.
struct Sample {
  bool button = false;  // the application window is visible
  bool dialog = false;  // the progress dialog is shown
  bool window = false;  // the launcher window is shown
  bool operator==(const Sample&) const = default;
  bool AnyForm() const { return dialog || window; }
};

// A state that lasted: the sample and for how long it was seen unchanged.
struct Steady {
  Sample state;
  ULONGLONG ms = 0;
};

Sample Look(DWORD processId) {
  Sample sample;
  for (const WindowInfo& w : TopWindowsOf(processId)) {
    if (w.className == "TApplication")
      sample.button |= w.visible;
    else if (w.Shown() && w.caption == kDialogCaption)
      sample.dialog = true;
    else if (w.Shown() && w.caption == "Pagorin Quivo")
      sample.window = true;
  }
  return sample;
}

std::string Describe(const Sample& s) {
  return std::string("button ") + (s.button ? "on" : "off") + ", dialog " +
         (s.dialog ? "shown" : "not shown") + ", window " + (s.window ? "shown" : "not shown");
}

class TaskbarButton : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { markedType = std::make_unique<MarkerFileType>(kMarkedExtension); }
  static void TearDownTestSuite() { markedType.reset(); }

  TaskbarButton() {
    book_.id = NewBookId();
    book_.prefix = LauncherBytes();
    // Enough entries to keep the dialog up well beyond kSteadyMs.
    for (int i = 0; i < 3000; ++i)
      book_.entries.push_back({"pad\\" + std::to_string(i) + ".txt", Bytes(256, 'p')});
  }
  ~TaskbarButton() override { RemoveTree(BookFolder(book_.id)); }

  // Runs the book, looking at its windows until it ends; `act` may act on a sample (close the
  // window, say). Keeps each state that lasted at least kSteadyMs.
  std::vector<Steady> Run(const std::function<void(const Sample&, const Process&)>& act = {}) {
    const std::string exe = scratch_.Path() + "\\QuivoBook.exe";
    WriteWholeFile(exe, book_.Build());
    const Process process = Process::Start(exe);
    std::vector<Sample> all;
    std::vector<ULONGLONG> taken;
    const ULONGLONG deadline = GetTickCount64() + kBound;
    while (process.Running() && GetTickCount64() < deadline) {
      all.push_back(Look(process.Id()));
      taken.push_back(GetTickCount64());
      if (act) act(all.back(), process);
      Sleep(5);
    }
    EXPECT_EQ(process.Wait(kBound), 0u);
    std::vector<Steady> steady;
    for (size_t first = 0, next = 0; first < all.size(); first = next) {
      while (next < all.size() && all[next] == all[first]) ++next;
      const ULONGLONG lasted = taken[next - 1] - taken[first];
      if (lasted >= kSteadyMs) steady.push_back({all[first], lasted});
    }
    return steady;
  }

  // The button is on exactly while a form is shown, in every steady sample.
  static void ExpectButtonFollowsTheForms(const std::vector<Steady>& states) {
    for (const Steady& s : states)
      EXPECT_EQ(s.state.button, s.state.AnyForm()) << Describe(s.state) << " for " << s.ms << " ms";
    EXPECT_TRUE(std::any_of(states.begin(), states.end(), [](const Steady& s) {
      return s.state.dialog;
    })) << "the progress dialog was seen";
  }

  book::testing::TestBook book_;
  ScratchFolder scratch_;
  static inline std::unique_ptr<MarkerFileType> markedType;
};

TEST_F(TaskbarButton, ShellRouteShowsItWithTheDialogOnly) {
  book_.mainFile = std::string("book") + kMarkedExtension;
  book_.entries.push_back({book_.mainFile, ToBytes("a book to open")});
  book_.runDirect = 1;
  const std::vector<Steady> states = Run();
  ExpectButtonFollowsTheForms(states);
  for (const Steady& s : states) EXPECT_FALSE(s.state.window);
}

TEST_F(TaskbarButton, BrowserRouteShowsItWithTheWindowAndTakesItAwayWhenClosed) {
  bool closed = false;
  ULONGLONG windowSince = 0;
  const std::vector<Steady> states = Run([&](const Sample& s, const Process& process) {
    // Look a while before the reader closes the window.
    if (s.window && !windowSince) windowSince = GetTickCount64();
    if (s.window && !closed && GetTickCount64() - windowSince > 2 * kSteadyMs) {
      for (const WindowInfo& w : TopWindowsOf(process.Id()))
        if (w.Shown() && w.caption == "Pagorin Quivo") PostClose(w.handle);
      closed = true;
    }
  });
  EXPECT_TRUE(closed) << "the launcher window was seen";
  ExpectButtonFollowsTheForms(states);
  EXPECT_TRUE(std::any_of(states.begin(), states.end(),
                          [](const Steady& s) { return s.state.window && s.state.button; }));
}

TEST_F(TaskbarButton, ViewerRouteTakesItAwayForTheWholeWait) {
  TViewerRegistration registration;
  registration.SetPath(QUIVO_E2E_FAKEVIEWER);
  const TScopedEnvironment lifetime("FAKEVIEWER_LIVE_MS", "1500");
  const TFakeViewerLog log;
  book_.mainFile = "book.opf";
  book_.entries.push_back({book_.mainFile, ToBytes("<package/>")});
  const std::vector<Steady> states = Run();
  ExpectButtonFollowsTheForms(states);
  ULONGLONG waited = 0;
  for (const Steady& s : states)
    if (!s.state.AnyForm()) waited += s.ms;
  EXPECT_GE(waited, 1000u) << "the wait for the 1.5 s viewer was seen";
  EXPECT_EQ(log.Starts().size(), 1u);
}

}  // namespace
}  // namespace e2e
