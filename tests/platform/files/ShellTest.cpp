// The shell's common application data folder.
#include "platform/files/Shell.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include "platform/files/FileSystem.h"

namespace {

TEST(ShellTest, CommonAppDataFolderIsTheShellsFolder) {
  char expected[MAX_PATH] = {};
  // The buffer holds MAX_PATH characters because SHGetFolderPathA takes no length and expects that
  // much room. The assertion stops the test on failure, as there would be no folder to compare
  // with.
  ASSERT_EQ(
      ::SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, expected),
      S_OK);
  const std::string folder = GetCommonAppDataPath();
  EXPECT_EQ(folder, expected);
  EXPECT_TRUE(DirectoryExists(folder));
}

}  // namespace
