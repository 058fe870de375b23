// The launcher reads its own file by its real name: a book in a folder whose name the ANSI code
// page cannot hold, and a book its publisher named in another script. Each opens in its window
// and removes its folder. The test runs in a Wine world whose locale is en_US.UTF-8 (code page
// 1252), where neither name can be spelt in single bytes; it fails rather than passes where they
// could. (A book below folders beyond MAX_PATH cannot be tried here: Wine refuses to start a
// program by such a path, with or without the long-path prefix.)
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/BookFiles.h"
#include "tests/e2e/LauncherUnderTest.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/TopWindows.h"

namespace e2e {
namespace {

using book::testing::TestBook;

constexpr DWORD kBound = 60000;

bool IsLauncherWindowOfItsClass(const WindowInfo& w) {
  return w.Shown() && w.caption == "Pagorin Quivo" && w.className == "TfmLauncher";
}

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());  // the scratch folder's name is ASCII
}

bool SpeltInTheAnsiCodePage(const std::wstring& text) {
  BOOL usedDefault = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr,
                      &usedDefault);
  return !usedDefault;
}

struct OwnPath {
  const char* what;
  std::vector<std::wstring> folders;  // below the scratch folder, outermost first
  std::wstring exeName;
};

const OwnPath kOwnPaths[] = {
    {"a folder in Cyrillic", {L"\x041A\x043E\x0448\x043A\x0430"}, L"book.exe"},
    {"a name in Japanese", {}, L"\x732B\x306E\x672C.exe"},
};

class OwnPathTest : public ::testing::TestWithParam<OwnPath> {};

TEST_P(OwnPathTest, TheBookOpensShowsAndRemovesItsFolder) {
  const OwnPath& c = GetParam();
  ScratchFolder scratch;
  std::wstring folder = Wide(scratch.Path());
  std::vector<std::wstring> made;
  for (const std::wstring& name : c.folders) {
    folder += L"\\" + name;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
    made.push_back(folder);
  }
  const std::wstring exe = folder + L"\\" + c.exeName;
  ASSERT_FALSE(SpeltInTheAnsiCodePage(exe))
      << "this world's code page " << GetACP() << " spells the path: it would test nothing";

  TestBook book;
  book.id = NewBookId();
  book.prefix = LauncherBytes();
  const Bytes file = book.Build();
  {
    const TKernelHandle out(CreateFileW(exe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(out.Valid());
    DWORD written = 0;
    ASSERT_TRUE(
        WriteFile(out.Get(), file.data(), static_cast<DWORD>(file.size()), &written, nullptr));
    ASSERT_EQ(written, file.size());
  }

  {
    const Process process = Process::Start(exe);
    const auto window = WaitForWindow(process, IsLauncherWindowOfItsClass, kBound);
    EXPECT_TRUE(window) << Summary(TopWindowsOf(process.Id()));
    if (window) {
      EXPECT_TRUE(FileExists(BookFolder(book.id) + "\\" + book.mainFile));
      PostClose(window->handle);
      EXPECT_EQ(process.Wait(kBound), 0u);
      EXPECT_FALSE(FolderExists(BookFolder(book.id)));
    }
  }
  RemoveTree(BookFolder(book.id));
  DeleteFileW(exe.c_str());
  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(it->c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, OwnPathTest, ::testing::ValuesIn(kOwnPaths), [](const auto& info) {
  std::string name;
  for (const char ch : std::string(info.param.what))
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
  return name;
});

}  // namespace
}  // namespace e2e
