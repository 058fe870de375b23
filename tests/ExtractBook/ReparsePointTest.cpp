// Junctions and symbolic links: folder removal never follows one and extraction never writes
// through one. Wine cannot make them, so a file system that reports the reparse attribute for
// chosen paths stands in; one test tries a real link and is skipped where none can be made.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "tests/ExtractBook/BookFixture.h"
#include "tests/ExtractBook/LinkFileSystem.h"
#include "tests/support/RaisesError.h"

namespace quivo_test {
namespace {

class ReparsePointTest : public BookTest {
 protected:
  // A book folder with files, a subfolder "link" that stands in for a folder link (with a
  // read-only file inside), and a file "filelink.txt" that stands in for a file link.
  void MakeBookFolder() {
    ForceDirectories(Target("link"));
    ForceDirectories(Target("plain"));
    testsupport::WriteFileText(Target("index.html"), "x");
    testsupport::WriteFileText(Target("plain\\p.txt"), "p");
    // This file is the witness: its text and its read-only attribute are looked for again at the
    // link's target after the removal.
    testsupport::WriteFileText(Target("link\\target.txt"), "keep me");
    ::SetFileAttributesA(Target("link\\target.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    testsupport::WriteFileText(Target("filelink.txt"), "link");
  }
  std::string LinkTarget() const { return FTemp / "link-target"; }
};

TEST_F(ReparsePointTest, DeleteFolderTreeRemovesLinksWithoutFollowingThem) {
  MakeBookFolder();
  LinkFileSystem fs;
  fs.AddLink(Target("link"), true, LinkTarget());
  fs.AddLink(Target("filelink.txt"), false);

  DeleteFolderTree(BookFolder(), fs);

  EXPECT_FALSE(fs.Touched(Target("link"))) << "nothing inside the link was listed or changed";
  // The folder link itself goes as one directory removal, while the file link below goes as one
  // file deletion.
  EXPECT_EQ(std::count(fs.removed.begin(), fs.removed.end(), Target("link")), 1);
  EXPECT_EQ(testsupport::ReadFileText(LinkTarget() + "\\target.txt"), "keep me");
  EXPECT_TRUE(::GetFileAttributesA((LinkTarget() + "\\target.txt").c_str()) &
              FILE_ATTRIBUTE_READONLY)
      << "the target's attributes stay";
  EXPECT_EQ(std::count(fs.attributesSet.begin(), fs.attributesSet.end(), Target("filelink.txt")), 0)
      << "a link's attributes would be its target's";
  EXPECT_EQ(std::count(fs.deleted.begin(), fs.deleted.end(), Target("filelink.txt")), 1);
  EXPECT_FALSE(DirectoryExists(BookFolder())) << "everything else went as usual";
  testsupport::RemoveTree(LinkTarget());
}

TEST_F(ReparsePointTest, ABookFolderThatIsALinkLosesOnlyTheLink) {
  MakeBookFolder();
  LinkFileSystem fs;
  fs.AddLink(BookFolder(), true, LinkTarget());
  const std::string before = GetCurrentDir();

  DeleteFolderTree(BookFolder(), fs);

  EXPECT_TRUE(fs.listed.empty());
  EXPECT_TRUE(fs.deleted.empty());
  EXPECT_TRUE(fs.attributesSet.empty());
  // The whole list is compared, so a second removal, even of an empty subfolder, would fail here.
  EXPECT_EQ(fs.removed, std::vector<std::string>{BookFolder()});
  EXPECT_EQ(testsupport::ReadFileText(LinkTarget() + "\\plain\\p.txt"), "p");
  EXPECT_EQ(GetCurrentDir(), before) << "the current directory rules still hold";
  testsupport::RemoveTree(LinkTarget());
}

TEST_F(ReparsePointTest, RemoveBookFolderGoesThroughTheSameRule) {
  WritePackage();
  LinkFileSystem fs;
  TExtractBook extractor(fs);
  ASSERT_TRUE(extractor.ExtractFrom(PackageFile()));
  ForceDirectories(Target("link"));
  testsupport::WriteFileText(Target("link\\target.txt"), "keep me");
  fs.AddLink(Target("link"), true, LinkTarget());

  extractor.RemoveBookFolder();

  EXPECT_FALSE(DirectoryExists(BookFolder()));
  EXPECT_EQ(testsupport::ReadFileText(LinkTarget() + "\\target.txt"), "keep me");
  testsupport::RemoveTree(LinkTarget());
}

TEST_F(ReparsePointTest, ExtractionNeverWritesThroughALink) {
  struct Case {
    const char* what;
    std::string link;  // the path that reports itself as a link
    bool folder;
    std::string failedEntry;  // the entry whose file cannot be created
    // Only the book folder is refused: the reader's own beside it takes the book.
    bool beside = false;
  };
  const std::string root = GetBookRootFolder();
  const std::string common = GetCommonAppDataFolder();
  const Case cases[] = {
      {"the Lumbrix folder", common + "\\Lumbrix", true, "index.html"},
      {"the book root", root, true, "index.html"},
      {"the book folder", BookFolder(), true, "index.html", true},
      {"a subfolder", Target("sub"), true, "sub\\deeper\\b.txt"},
      {"a second-level subfolder", Target("sub\\deeper"), true, "sub\\deeper\\b.txt"},
      {"a subfolder reached with a slash", Target("sub"), true, "sub/c.txt"},
      {"the target file", Target("sub\\deeper\\b.txt"), false, "sub\\deeper\\b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::RemoveTree(BookFolder());
    FBook.entries = {{"index.html", ToBytes("i")}, {c.failedEntry, ToBytes("b")}};
    if (c.failedEntry == "index.html") FBook.entries.pop_back();
    WritePackage();
    LinkFileSystem fs;
    fs.AddLink(c.link, c.folder);
    // A file link is something that exists: a real file stands in for it, and must stay as
    // it is.
    if (!c.folder) {
      ForceDirectories(ExtractFileDir(c.link));
      testsupport::WriteFileText(c.link, "link");
    }
    ProgressWatch watch;
    TExtractBook extractor(fs);
    if (c.beside) {
      EXPECT_TRUE(extractor.ExtractFrom(PackageFile()));
      EXPECT_EQ(extractor.BookFolder(), BookFolder() + ".1");
      extractor.RemoveBookFolder();
    } else {
      EXPECT_TRUE(
          testsupport::RaisesError<EFCreateError>([&] { extractor.ExtractFrom(PackageFile()); },
                                                  "Cannot create file " + Target(c.failedEntry)));
    }
    EXPECT_FALSE(fs.Touched(c.link)) << "nothing created below the link";
    if (c.folder)
      EXPECT_FALSE(FileExists(Target(c.failedEntry)));
    else
      EXPECT_EQ(testsupport::ReadFileText(c.link), "link");
    EXPECT_FALSE(::IsWindow(watch.dialog));
  }
}

TEST_F(ReparsePointTest, FoldersAreCheckedAndCreatedOncePerExtraction) {
  FBook.entries.clear();
  for (int i = 0; i < 30; ++i) {
    FBook.entries.push_back({"a\\b\\f" + std::to_string(i) + ".txt", ToBytes("x")});
    FBook.entries.push_back({"c\\g" + std::to_string(i) + ".txt", ToBytes("y")});
  }
  WritePackage();
  LinkFileSystem fs;
  TExtractBook extractor(fs);
  ASSERT_TRUE(extractor.ExtractFrom(PackageFile()));

  for (const std::string& folder :
       {GetBookRootFolder(), BookFolder(), Target("a"), Target("a\\b"), Target("c")}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(fs.attributeQueries[LowerPath(folder)], 1);
    const auto creations = std::count(fs.created.begin(), fs.created.end(), folder);
    EXPECT_EQ(creations, folder == GetBookRootFolder() ? creations : 1);
    EXPECT_LE(creations, 1);
  }
  EXPECT_EQ(testsupport::ReadFileText(Target("a\\b\\f29.txt")), "x");
}

// A real directory symbolic link, where the system can make one.
TEST_F(ReparsePointTest, RealDirectoryLink) {
  ForceDirectories(BookFolder());
  ForceDirectories(LinkTarget());
  testsupport::WriteFileText(LinkTarget() + "\\target.txt", "keep me");
  const std::string link = Target("sub");
  constexpr DWORD kUnprivileged = 0x2;  // allowed without rights in developer mode
  const bool made =
      ::CreateSymbolicLinkA(link.c_str(), LinkTarget().c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged) ||
      ::CreateSymbolicLinkA(link.c_str(), LinkTarget().c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
  if (!made || !IsReparsePoint(::GetFileAttributesA(link.c_str()))) {
    ::RemoveDirectoryA(link.c_str());
    testsupport::RemoveTree(LinkTarget());
    GTEST_SKIP() << "this system cannot make a directory symbolic link";
  }

  FBook.entries = {{"index.html", ToBytes("i")}, {"sub\\written.txt", ToBytes("no")}};
  WritePackage();
  TExtractBook extractor;
  EXPECT_THROW(extractor.ExtractFrom(PackageFile()), EFCreateError);
  EXPECT_FALSE(FileExists(LinkTarget() + "\\written.txt"));

  extractor.RemoveBookFolder();
  EXPECT_FALSE(DirectoryExists(BookFolder()));
  EXPECT_EQ(testsupport::ReadFileText(LinkTarget() + "\\target.txt"), "keep me");
  testsupport::RemoveTree(LinkTarget());
}

}  // namespace
}  // namespace quivo_test
