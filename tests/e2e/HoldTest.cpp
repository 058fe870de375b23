// Nobody can swap a reader's book folder while the launcher needs it: from the first entry to
// the removal, the book folder, "SE" and "Lumbrix" cannot be renamed by another program, and
// the book folder cannot be opened for deletion; once the launcher is done, the folder is gone
// and the levels above can be renamed again. On the shell route the folder stays held until
// the program started is ready for input. (That the running program then holds its own folder
// only Windows shows: Wine lets a running program's folder be renamed.)
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/BookFiles.h"
#include "tests/e2e/LauncherUnderTest.h"
#include "tests/e2e/MessageBoxes.h"
#include "tests/e2e/TopWindows.h"

namespace e2e {
namespace {

using book::testing::TestBook;
using book::testing::ToBytes;

constexpr DWORD kBound = 120000;

// Whether another program could rename the folder now; a rename that works is undone at once.
bool Renamable(const std::string& folder) {
  const std::string moved = folder + ".moved";
  if (!MoveFileA(folder.c_str(), moved.c_str())) return false;
  MoveFileA(moved.c_str(), folder.c_str());
  return true;
}

// Whether another program could open the folder to delete it.
bool OpenableForDeletion(const std::string& folder) {
  const TKernelHandle handle(
      CreateFileA(folder.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return handle.Valid();
}

// Every way in which another program could have moved a level away, named; empty when none.
std::vector<std::string> Unheld(const std::string& bookFolder) {
  std::vector<std::string> found;
  const std::string se = BookRootFolder();
  const std::string lumbrix = CommonAppDataFolder() + "\\Lumbrix";
  for (const std::string& level : {bookFolder, se, lumbrix})
    if (Renamable(level)) found.push_back("renamed " + level);
  if (OpenableForDeletion(bookFolder)) found.push_back("opened for deletion " + bookFolder);
  return found;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class Hold : public ::testing::Test {
 protected:
  Hold() {
    book_.id = NewBookId();
    book_.prefix = LauncherBytes();
  }
  ~Hold() override { RemoveTree(BookFolder(book_.id)); }

  Process Start() {
    const std::string exe = scratch_.Path() + "\\Book.exe";
    WriteWholeFile(exe, book_.Build());
    return Process::Start(exe);
  }

  ScratchFolder scratch_;
  TestBook book_;
};

TEST_F(Hold, EveryLevelIsHeldWhileTheBookIsExtractedAndShownAndFreeAfterwards) {
  // Enough pages to keep the progress dialog up while a watcher tries, entry after entry.
  constexpr int kPages = 1500;
  book_.entries = {{"index.html", ToBytes("<html>book</html>")}};
  for (int i = 0; i < kPages; ++i)
    book_.entries.push_back({"pages\\p" + std::to_string(i) + ".html", Bytes(256, 'p')});
  const std::string folder = BookFolder(book_.id);
  const Process launcher = Start();

  ASSERT_TRUE(WaitForProgressDialog(launcher, kBound)) << "no progress dialog";
  int watched = 0;
  std::optional<WindowInfo> window;
  for (ULONGLONG deadline = GetTickCount64() + kBound; !window && GetTickCount64() < deadline;) {
    if (FolderExists(folder)) {
      const std::vector<std::string> unheld = Unheld(folder);
      ASSERT_TRUE(unheld.empty()) << "during extraction, after " << watched << " looks:\n"
                                  << Joined(unheld);
      ++watched;
    }
    for (const WindowInfo& w : TopWindowsOf(launcher.Id()))
      if (IsLauncherWindow(w)) window = w;
    if (!launcher.Running()) break;
  }
  ASSERT_TRUE(window) << "the launcher window did not come up";
  EXPECT_GT(watched, 0) << "the extraction was over before the watcher could look";

  const std::vector<std::string> unheld = Unheld(folder);
  EXPECT_TRUE(unheld.empty()) << "while the window shows the book:\n" << Joined(unheld);
  EXPECT_EQ(ListTree(folder).size(), book_.entries.size() + 1)
      << "every entry and the pages folder, in the one book folder";

  PostClose(window->handle);
  EXPECT_EQ(launcher.Wait(kBound), 0u);
  EXPECT_FALSE(FolderExists(folder));
  EXPECT_TRUE(Renamable(BookRootFolder())) << "SE is let go of";
  EXPECT_TRUE(Renamable(CommonAppDataFolder() + "\\Lumbrix")) << "Lumbrix is let go of";
}

// Events that the test and the slow program share by name, handed to the program through the
// environment that the launcher and the shell pass on.
class LateEvents {
 public:
  LateEvents() {
    const std::string tag = std::to_string(GetCurrentProcessId());
    for (auto [event, variable, name] : {std::tuple{&started, "QUIVO_E2E_LATE_STARTED", "Started"},
                                         std::tuple{&go, "QUIVO_E2E_LATE_GO", "Go"},
                                         std::tuple{&end, "QUIVO_E2E_LATE_END", "End"}}) {
      const std::string full = std::string("Local\\QuivoE2ELate") + name + "." + tag;
      event->Reset(CreateEventA(nullptr, TRUE, FALSE, full.c_str()));
      SetEnvironmentVariableA(variable, full.c_str());
    }
  }
  ~LateEvents() {
    SetEvent(go.Get());
    SetEvent(end.Get());
    // The program is gone before its folder is removed.
    for (ULONGLONG deadline = GetTickCount64() + kBound;
         FindWindowA("QuivoE2ELate", nullptr) && GetTickCount64() < deadline;)
      Sleep(50);
  }
  LateEvents(const LateEvents&) = delete;
  LateEvents& operator=(const LateEvents&) = delete;

  TKernelHandle started, go, end;
};

TEST_F(Hold, OnTheShellRouteTheFolderIsHeldUntilTheProgramIsReadyForInput) {
  constexpr char kProgram[] = "Late.exe";
  book_.entries = {{kProgram, ReadWholeFile(QUIVO_E2E_LATE)}, {"data.txt", ToBytes("data")}};
  book_.mainFile = kProgram;
  book_.runDirect = 1;
  const std::string folder = BookFolder(book_.id);
  LateEvents events;
  const Process launcher = Start();

  ASSERT_EQ(WaitForSingleObject(events.started.Get(), kBound), WAIT_OBJECT_0)
      << "the shell did not start the program";
  // The program runs but takes no input yet: the launcher waits for it, holding the folder.
  EXPECT_TRUE(launcher.Running()) << "the launcher did not wait for the program";
  const std::vector<std::string> unheld = Unheld(folder);
  EXPECT_TRUE(unheld.empty()) << "before the program is ready:\n" << Joined(unheld);

  SetEvent(events.go.Get());
  EXPECT_EQ(launcher.Wait(kBound), 0u) << "the launcher ends once the program takes input";
  EXPECT_EQ(ReadWholeFile(folder + "\\data.txt"), ToBytes("data")) << "the files stay";
}

}  // namespace
}  // namespace e2e
