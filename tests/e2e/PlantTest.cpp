// A DLL planted beside a book executable under the name of a DLL that the launcher loads
// late (the browser control's ieframe.dll, which COM finds by bare name) must not be loaded:
// only the system folder's copy may be.
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/base/Handles.h"
#include "tests/e2e/BookFiles.h"
#include "tests/e2e/LauncherUnderTest.h"
#include "tests/e2e/RunFollower.h"
#include "tests/e2e/TopWindows.h"

namespace e2e {
namespace {

using book::testing::TestBook;

constexpr DWORD kBound = 60000;
constexpr char kPlantedName[] = "ieframe.dll";

// Wine prefers its own builtin DLLs whatever the search order, which would hide planting;
// asking it, for these two programs only, to look for the native DLL first makes it search
// as Windows does. On Windows the key means nothing.
class PreferNativeFor {
 public:
  PreferNativeFor(const std::string& exeName, const std::string& dll) {
    key_ = "Software\\Wine\\AppDefaults\\" + exeName;
    TRegistryKey opened;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, (key_ + "\\DllOverrides").c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, opened.Receive(), nullptr) != ERROR_SUCCESS)
      return;
    const std::string name = dll.substr(0, dll.find('.'));
    static constexpr char kNativeFirst[] = "native,builtin";
    RegSetValueExA(opened.Get(), name.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(kNativeFirst), sizeof kNativeFirst);
  }
  ~PreferNativeFor() { RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str()); }
  PreferNativeFor(const PreferNativeFor&) = delete;
  PreferNativeFor& operator=(const PreferNativeFor&) = delete;

 private:
  std::string key_;
};

constexpr char kLoaderExe[] = "PlainLoader.exe";
constexpr char kBookExe[] = "QuivoPlanted.exe";

class PlantedDll : public ::testing::Test {
 protected:
  PlantedDll() : loaderNative_(kLoaderExe, kPlantedName), bookNative_(kBookExe, kPlantedName) {
    planted_ = scratch_.Path() + "\\" + kPlantedName;
    EXPECT_TRUE(CopyFileA(QUIVO_E2E_PLANTED, planted_.c_str(), FALSE));
  }
  std::string Marker() const { return planted_ + ".loaded"; }

  ScratchFolder scratch_;
  PreferNativeFor loaderNative_;
  PreferNativeFor bookNative_;
  std::string planted_;
};

// Without this the launcher test below could pass only because planting never works here.
TEST_F(PlantedDll, IsLoadedByAProgramThatSearchesItsOwnFolder) {
  const std::string loader = scratch_.Path() + "\\" + kLoaderExe;
  ASSERT_TRUE(CopyFileA(QUIVO_E2E_PLAINLOADER, loader.c_str(), FALSE));
  const RunOutcome run = FollowToEnd(Process::Start(loader, std::string(kPlantedName)), kBound);
  EXPECT_EQ(run.exitCode, 0u) << run.Describe();
  EXPECT_TRUE(FileExists(Marker())) << "the planted DLL was not loaded by the control";
}

TEST_F(PlantedDll, IsNotLoadedByTheLauncherShowingABook) {
  TestBook book;
  book.id = NewBookId();
  book.prefix = ReadWholeFile(LauncherPath());
  const std::string exe = scratch_.Path() + "\\" + kBookExe;
  WriteWholeFile(exe, book.Build());

  const Process process = Process::Start(exe);
  // The browser route: the window with the browser control is up once the control is loaded.
  const auto window = WaitForWindow(process, IsLauncherWindow, kBound);
  ASSERT_TRUE(window) << Summary(TopWindowsOf(process.Id()));
  PostClose(window->handle);
  EXPECT_EQ(process.Wait(kBound), 0u);
  RemoveTree(BookFolder(book.id));
  EXPECT_FALSE(FileExists(Marker())) << "the launcher loaded " << planted_;
}

}  // namespace
}  // namespace e2e
