// The launcher's taskbar button on each of its three routes. The button belongs to the
// launcher's hidden application window; while that window is visible the button is on the
// taskbar. It must be there exactly while one of the launcher's forms (the progress dialog, the
// launcher window) is on screen: in particular not while the desktop viewer has the book.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BookFiles.h"
#include "FakeViewer.h"
#include "LauncherUnderTest.h"
#include "Process.h"
#include "TopWindows.h"
#include "ViewerRegistry.h"

namespace e2e {
namespace {

using book::testing::ToBytes;

constexpr DWORD kBound = 60000;
constexpr char kMarkedExtension[] = ".qvbar";

// One look at the launcher's top-level windows.
struct Sample {
  bool button = false;  // the application window is visible
  bool dialog = false;  // the progress dialog is shown
  bool window = false;  // the launcher window is shown
  bool operator==(const Sample&) const = default;
  bool AnyForm() const { return dialog || window; }
};

Sample Look(DWORD processId) {
  Sample sample;
  for (const WindowInfo& w : TopWindowsOf(processId)) {
    if (w.className == "TApplication") sample.button |= w.visible;
    else if (w.Shown() && w.caption == kDialogCaption) sample.dialog = true;
    else if (w.Shown() && w.caption == "Pagorin Quivo") sample.window = true;
  }
  return sample;
}

std::string Describe(const Sample& s) {
  return std::string("button ") + (s.button ? "on" : "off") + ", dialog " + (s.dialog ? "shown" : "not shown") +
         ", window " + (s.window ? "shown" : "not shown");
}

class TaskbarButton : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { markedType_ = std::make_unique<MarkerFileType>(kMarkedExtension); }
  static void TearDownTestSuite() { markedType_.reset(); }

  TaskbarButton() {
    book_.id = NewBookId();
    book_.prefix = LauncherBytes();
    // Enough entries to keep the dialog up for a while.
    for (int i = 0; i < 1500; ++i) book_.entries.push_back({"pad\\" + std::to_string(i) + ".txt", Bytes(256, 'p')});
  }
  ~TaskbarButton() override { RemoveTree(BookFolder(book_.id)); }

  // Runs the book, looking at its windows until it ends; `act` may act on a sample (close the
  // window, say). Keeps the samples that a window change did not straddle: a sample equal to the
  // ones before and after it.
  std::vector<Sample> Run(const std::function<void(const Sample&, const Process&)>& act = {}) {
    const std::string exe = scratch_.Path() + "\\QuivoBook.exe";
    WriteWholeFile(exe, book_.Build());
    const Process process = Process::Start(exe);
    std::vector<Sample> all;
    const ULONGLONG deadline = GetTickCount64() + kBound;
    while (process.Running() && GetTickCount64() < deadline) {
      all.push_back(Look(process.Id()));
      if (act) act(all.back(), process);
      Sleep(5);
    }
    EXPECT_EQ(process.Wait(kBound), 0u);
    std::vector<Sample> steady;
    for (size_t i = 1; i + 1 < all.size(); ++i)
      if (all[i] == all[i - 1] && all[i] == all[i + 1]) steady.push_back(all[i]);
    return steady;
  }

  // The button is on exactly while a form is shown, in every steady sample.
  static void ExpectButtonFollowsTheForms(const std::vector<Sample>& samples) {
    for (const Sample& s : samples) EXPECT_EQ(s.button, s.AnyForm()) << Describe(s);
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](const Sample& s) { return s.dialog; }))
        << "the progress dialog was seen";
  }

  book::testing::TestBook book_;
  ScratchFolder scratch_;
  static inline std::unique_ptr<MarkerFileType> markedType_;
};

TEST_F(TaskbarButton, ShellRouteShowsItWithTheDialogOnly) {
  book_.mainFile = std::string("book") + kMarkedExtension;
  book_.entries.push_back({book_.mainFile, ToBytes("a book to open")});
  book_.runDirect = 1;
  const std::vector<Sample> samples = Run();
  ExpectButtonFollowsTheForms(samples);
  for (const Sample& s : samples) EXPECT_FALSE(s.window);
}

TEST_F(TaskbarButton, BrowserRouteShowsItWithTheWindowAndTakesItAwayWhenClosed) {
  bool closed = false;
  int windowLooks = 0;
  const std::vector<Sample> samples = Run([&](const Sample& s, const Process& process) {
    // Look a while before the reader closes the window.
    if (s.window && !closed && ++windowLooks > 40) {
      for (const WindowInfo& w : TopWindowsOf(process.Id()))
        if (w.Shown() && w.caption == "Pagorin Quivo") PostClose(w.handle);
      closed = true;
    }
  });
  EXPECT_TRUE(closed) << "the launcher window was seen";
  ExpectButtonFollowsTheForms(samples);
  EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](const Sample& s) { return s.window && s.button; }));
}

TEST_F(TaskbarButton, ViewerRouteTakesItAwayForTheWholeWait) {
  TViewerRegistration registration;
  registration.SetPath(QUIVO_E2E_FAKEVIEWER);
  const TScopedEnvironment lifetime("FAKEVIEWER_LIVE_MS", "1500");
  const TFakeViewerLog log;
  book_.mainFile = "book.opf";
  book_.entries.push_back({book_.mainFile, ToBytes("<package/>")});
  const std::vector<Sample> samples = Run();
  ExpectButtonFollowsTheForms(samples);
  const auto waiting = std::count_if(samples.begin(), samples.end(), [](const Sample& s) { return !s.AnyForm(); });
  EXPECT_GT(waiting, 20) << "the wait for the viewer was seen";
  EXPECT_EQ(log.Starts().size(), 1u);
}

}  // namespace
}  // namespace e2e
