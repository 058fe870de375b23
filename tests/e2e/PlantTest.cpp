// A DLL planted beside a book executable under the name of a DLL that the launcher loads
// late (the browser control's ieframe.dll, which COM finds by bare name) must not be loaded:
// only the system folder's copy may be.
#include <gtest/gtest.h>

#include <cstdlib>

#include "BookFiles.h"
#include "RunFollower.h"
#include "TopWindows.h"

namespace e2e {
namespace {

using book::testing::TestBook;

constexpr DWORD kBound = 60000;
constexpr char kPlantedName[] = "ieframe.dll";

std::string LauncherPath() {
  const char* chosen = std::getenv("QUIVO_E2E_LAUNCHER");
  return chosen && *chosen ? chosen : QUIVO_E2E_LAUNCHER;
}

// Wine prefers its own builtin DLLs whatever the search order, which would hide planting;
// asking for the native DLL first makes Wine search as Windows does. On Windows the variable
// means nothing.
class PreferNativeForChildren {
 public:
  explicit PreferNativeForChildren(const std::string& dll) {
    char old[1024] = {};
    hadOld_ = GetEnvironmentVariableA("WINEDLLOVERRIDES", old, sizeof old) > 0;
    old_ = old;
    const std::string name = dll.substr(0, dll.find('.'));
    SetEnvironmentVariableA("WINEDLLOVERRIDES",
                            ((hadOld_ ? old_ + ";" : std::string()) + name + "=n,b").c_str());
  }
  ~PreferNativeForChildren() {
    SetEnvironmentVariableA("WINEDLLOVERRIDES", hadOld_ ? old_.c_str() : nullptr);
  }
  PreferNativeForChildren(const PreferNativeForChildren&) = delete;
  PreferNativeForChildren& operator=(const PreferNativeForChildren&) = delete;

 private:
  bool hadOld_ = false;
  std::string old_;
};

class PlantedDll : public ::testing::Test {
 protected:
  PlantedDll() : preferNative_(kPlantedName) {
    planted_ = scratch_.Path() + "\\" + kPlantedName;
    EXPECT_TRUE(CopyFileA(QUIVO_E2E_PLANTED, planted_.c_str(), FALSE));
  }
  std::string Marker() const { return planted_ + ".loaded"; }

  ScratchFolder scratch_;
  PreferNativeForChildren preferNative_;
  std::string planted_;
};

// Without this the launcher test below could pass only because planting never works here.
TEST_F(PlantedDll, IsLoadedByAProgramThatSearchesItsOwnFolder) {
  const std::string loader = scratch_.Path() + "\\PlainLoader.exe";
  ASSERT_TRUE(CopyFileA(QUIVO_E2E_PLAINLOADER, loader.c_str(), FALSE));
  const RunOutcome run =
      FollowToEnd(Process::Start(loader, std::string(kPlantedName)), kBound);
  EXPECT_EQ(run.exitCode, 0u) << run.Describe();
  EXPECT_TRUE(FileExists(Marker())) << "the planted DLL was not loaded by the control";
}

TEST_F(PlantedDll, IsNotLoadedByTheLauncherShowingABook) {
  TestBook book;
  book.id = NewBookId();
  book.prefix = ReadWholeFile(LauncherPath());
  const std::string exe = scratch_.Path() + "\\QuivoBook.exe";
  WriteWholeFile(exe, book.Build());

  const Process process = Process::Start(exe);
  // The browser route: the window with the browser control is up once the control is loaded.
  const auto window = WaitForWindow(
      process,
      [](const WindowInfo& w) {
        return w.Shown() && w.caption == "Pagorin Quivo" && w.className != "#32770";
      },
      kBound);
  ASSERT_TRUE(window) << Summary(TopWindowsOf(process.Id()));
  PostClose(window->handle);
  EXPECT_EQ(process.Wait(kBound), 0u);
  RemoveTree(BookFolder(book.id));
  EXPECT_FALSE(FileExists(Marker())) << "the launcher loaded " << planted_;
}

}  // namespace
}  // namespace e2e
