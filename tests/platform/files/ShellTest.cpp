// The shell's common application data folder and the string table.
#include "platform/files/Shell.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include "platform/files/FileSystem.h"
#include "platform/files/StringTable.h"
#include "tests/platform/files/TestStrings.h"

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

TEST(StringTableTest, LoadsEntriesOfTheProgramsTable) {
  EXPECT_EQ(LoadResString(QUIVO_TEST_STRING_ID), "Quivo test string");
  // A missing id gives an empty string, not an error.
  EXPECT_EQ(LoadResString(QUIVO_TEST_STRING_ID + 1u), "") << "no such entry";
}

}  // namespace
