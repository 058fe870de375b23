// Removing book folders: RemoveBookFolder and DeleteFolderTree with read-only, hidden and system
// entries, and the current directory rules.
#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "tests/ExtractBook/BookFixture.h"
#include "tests/support/RaisesError.h"

namespace quivo_test {
namespace {

using BookFolderTest = BookTest;

// Extracts the test book, so that the extractor knows its book folder.
void Extract(TExtractBook& extractor, const std::wstring& packageFile) {
  ASSERT_TRUE(extractor.ExtractFrom(packageFile));
}

TEST_F(BookFolderTest, RemoveBookFolderDeletesTheExtractedTree) {
  FBook.entries = {{"index.html", ToBytes("x")}, {"a\\b\\c.txt", ToBytes("c")}};
  WritePackage();
  TExtractBook extractor;
  Extract(extractor, PackageFile());
  extractor.RemoveBookFolder();
  EXPECT_FALSE(DirectoryExists(BookFolder()));
  EXPECT_TRUE(DirectoryExists(GetBookRootFolder())) << "the book root stays";
}

TEST_F(BookFolderTest, RemoveBookFolderDoesNothingWhenTheFolderIsGoneOrUnknown) {
  TExtractBook unknown;
  EXPECT_NO_THROW(unknown.RemoveBookFolder());

  WritePackage();
  TExtractBook extractor;
  Extract(extractor, PackageFile());
  testsupport::RemoveTree(BookFolder());
  EXPECT_NO_THROW(extractor.RemoveBookFolder());
  EXPECT_NO_THROW(extractor.RemoveBookFolder());
}

TEST_F(BookFolderTest, ReadOnlyHiddenAndSystemFilesGoAndAHiddenSubfolderStays) {
  WritePackage();
  TExtractBook extractor;
  Extract(extractor, PackageFile());
  struct Item {
    const char* name;
    DWORD attributes;
    bool folder;
  };
  const Item items[] = {{"readonly.txt", FILE_ATTRIBUTE_READONLY, false},
                        {"hidden.txt", FILE_ATTRIBUTE_HIDDEN, false},
                        {"system.txt", FILE_ATTRIBUTE_SYSTEM, false},
                        {"lockedsub", FILE_ATTRIBUTE_READONLY, true},
                        {"hiddensub", FILE_ATTRIBUTE_HIDDEN, true}};
  for (const Item& item : items) {
    const std::string path = Target(item.name);
    if (item.folder) {
      ::CreateDirectoryA(path.c_str(), nullptr);
      testsupport::WriteFileText(path + "\\inner.txt", "i");
    } else {
      testsupport::WriteFileText(path, "x");
    }
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), item.attributes));
  }
  if (!(::GetFileAttributesA(Target("hiddensub").c_str()) & FILE_ATTRIBUTE_HIDDEN)) {
    GTEST_SKIP() << "this file system cannot keep the hidden attribute";
  }

  extractor.RemoveBookFolder();
  EXPECT_EQ(Listing(BookFolder()), std::vector<std::string>{"hiddensub"});
  EXPECT_TRUE(FileExists(Target("hiddensub\\inner.txt"))) << "a hidden folder is not entered";
}

TEST_F(BookFolderTest, ACurrentDirectoryInsideTheBookFolderEndsAtTheBookRoot) {
  FBook.entries = {{"index.html", ToBytes("x")}, {"sub\\page.html", ToBytes("p")}};
  WritePackage();
  TExtractBook extractor;
  Extract(extractor, PackageFile());
  ChDir(Target("sub"));
  extractor.RemoveBookFolder();
  EXPECT_FALSE(DirectoryExists(BookFolder()));
  EXPECT_TRUE(SameText(GetCurrentDir(), GetBookRootFolder())) << GetCurrentDir();
}

TEST_F(BookFolderTest, ACurrentDirectoryElsewhereIsRestored) {
  WritePackage();
  TExtractBook extractor;
  Extract(extractor, PackageFile());
  ChDir(FTemp.Path());
  extractor.RemoveBookFolder();
  EXPECT_FALSE(DirectoryExists(BookFolder()));
  EXPECT_TRUE(SameText(GetCurrentDir(), FTemp.Path())) << GetCurrentDir();
}

TEST_F(BookFolderTest, AParentThatCannotBeEnteredRaisesTheIoError) {
  const std::string before = GetCurrentDir();
  ASSERT_TRUE(testsupport::RaisesError<EInOutError>(
      [&] { DeleteFolderTree(FTemp / "missing\\book"); },
      [](const EInOutError& error) {
        EXPECT_TRUE(error.ErrorCode() == 2 || error.ErrorCode() == 3) << error.ErrorCode();
        return IoErrorText(error.ErrorCode());
      }));
  EXPECT_EQ(GetCurrentDir(), before);
}

TEST(ClearFileAttributeTest, ClearsTheMaskOnlyWhenAllOfItIsSet) {
  testsupport::ScratchFolder temp("clearattr");
  const std::string path = temp / "f.txt";
  testsupport::WriteFileText(path, "x");
  struct Case {
    DWORD before;
    uint16_t mask;
    DWORD after;
  };
  const Case cases[] = {
      {FILE_ATTRIBUTE_READONLY, faReadOnly, FILE_ATTRIBUTE_NORMAL},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, faReadOnly, FILE_ATTRIBUTE_HIDDEN},
      {FILE_ATTRIBUTE_HIDDEN, faReadOnly | faHidden, FILE_ATTRIBUTE_HIDDEN},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, faReadOnly | faHidden,
       FILE_ATTRIBUTE_NORMAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "before " << c.before << " mask " << c.mask);
    ::SetFileAttributesA(path.c_str(), c.before);
    ClearFileAttribute(path, c.mask);
    EXPECT_EQ(::GetFileAttributesA(path.c_str()) & 0x07, c.after & 0x07);
  }
  ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_NO_THROW(ClearFileAttribute(temp / "missing.txt", faReadOnly));
}

}  // namespace
}  // namespace quivo_test
