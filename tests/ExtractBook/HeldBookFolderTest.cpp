// The levels of a book folder held open: while they are held nobody can rename a level or
// delete the book folder, and a level that is a link, a file, or held by somebody else for
// deletion is refused with nothing held and nothing made below it. The levels lie below a
// scratch folder standing in for the common application data folder. Wine cannot make links,
// so a file system that reports the reparse attribute for a chosen level stands in.
#include "ExtractBook/HeldBookFolder.h"

#include <set>

#include <gtest/gtest.h>

#include "platform/base/Handles.h"
#include "tests/ExtractBook/LinkFileSystem.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/win/TestFiles.h"

namespace quivo_test {
namespace {

// Whether another program could rename the folder now (it is moved back at once).
bool Renamable(const std::string& folder) {
  const std::string moved = folder + ".moved";
  if (!::MoveFileA(folder.c_str(), moved.c_str())) return false;
  ::MoveFileA(moved.c_str(), folder.c_str());
  return true;
}

class HeldBookFolderTest : public ::testing::Test {
 protected:
  HeldBookFolderTest()
      : FTemp("held"),
        common(FTemp / "common"),
        lumbrix(common + "\\Lumbrix"),
        se(lumbrix + "\\SE"),
        bookFolder(se + "\\book") {
    ::CreateDirectoryA(common.c_str(), nullptr);
  }

  testsupport::ScratchFolder FTemp;
  const std::string common, lumbrix, se, bookFolder;
  const TPrivateFolderSecurity security;
  LinkFileSystem fs;  // records the folders it creates
};

TEST_F(HeldBookFolderTest, HeldLevelsCannotBeRenamedAndTheBookFolderNotDeleted) {
  THeldBookFolder held(fs);
  ASSERT_TRUE(held.Hold(common, "book", security));
  EXPECT_EQ(fs.created, (std::vector<std::string>{lumbrix, se, bookFolder}));
  for (const std::string& level : {lumbrix, se, bookFolder}) {
    SCOPED_TRACE(level);
    EXPECT_FALSE(Renamable(level));
  }
  EXPECT_FALSE(::RemoveDirectoryA(bookFolder.c_str()));
  // What is in the folder is the launcher's to write and delete as before.
  testsupport::WriteFileText(bookFolder + "\\page.html", "p");
  EXPECT_TRUE(::DeleteFileA((bookFolder + "\\page.html").c_str()));

  held.ReleaseBookFolder();
  EXPECT_TRUE(::RemoveDirectoryA(bookFolder.c_str())) << "let go of for its removal";
  EXPECT_FALSE(Renamable(se)) << "the levels above are still held";
  EXPECT_FALSE(Renamable(lumbrix));

  held.Release();
  EXPECT_TRUE(Renamable(se));
  EXPECT_TRUE(Renamable(lumbrix));
}

TEST_F(HeldBookFolderTest, FoundLevelsAreHeldAsTheyAre) {
  ::CreateDirectoryA(lumbrix.c_str(), nullptr);
  ::CreateDirectoryA(se.c_str(), nullptr);
  ::CreateDirectoryA(bookFolder.c_str(), nullptr);
  testsupport::WriteFileText(bookFolder + "\\kept.txt", "k");
  THeldBookFolder held(fs);
  // Wine reads a folder's access list from its Unix mode, which leaves others reading only.
  ASSERT_TRUE(held.Hold(common, "book", security));
  EXPECT_TRUE(fs.created.empty());
  EXPECT_FALSE(Renamable(bookFolder));
  EXPECT_EQ(testsupport::ReadFileText(bookFolder + "\\kept.txt"), "k");
}

enum class Fault { Link, File, HeldForDeletion };

struct LevelCase {
  const char* what;
  int level;  // 0 Lumbrix, 1 SE, 2 the book folder
  Fault fault;
};

const LevelCase kLevelCases[] = {
    {"Lumbrix is a link", 0, Fault::Link},
    {"SE is a link", 1, Fault::Link},
    {"the book folder is a link", 2, Fault::Link},
    {"Lumbrix is a file", 0, Fault::File},
    {"SE is a file", 1, Fault::File},
    {"the book folder is a file", 2, Fault::File},
    {"Lumbrix is held for deletion", 0, Fault::HeldForDeletion},
    {"SE is held for deletion", 1, Fault::HeldForDeletion},
    {"the book folder is held for deletion", 2, Fault::HeldForDeletion},
};

TEST_F(HeldBookFolderTest, ALevelThatCannotBeTrustedIsRefusedWithNothingHeld) {
  for (const LevelCase& c : kLevelCases) {
    SCOPED_TRACE(c.what);
    testsupport::RemoveTree(lumbrix);
    fs.created.clear();
    fs.links.clear();
    const std::string levels[] = {lumbrix, se, bookFolder};
    const std::string& faulty = levels[c.level];
    for (int i = 0; i < c.level; ++i) ::CreateDirectoryA(levels[i].c_str(), nullptr);
    TKernelHandle deleter;
    switch (c.fault) {
      case Fault::Link:
        ::CreateDirectoryA(faulty.c_str(), nullptr);
        fs.AddLink(faulty, true);
        break;
      case Fault::File:
        testsupport::WriteFileText(faulty, "not a folder");
        break;
      case Fault::HeldForDeletion:
        ::CreateDirectoryA(faulty.c_str(), nullptr);
        // Opened for deletion, sharing everything else, as a program about to delete or
        // rename it holds it.
        deleter = TKernelHandle(::CreateFileA(
            faulty.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(deleter.Valid());
        break;
    }

    THeldBookFolder held(fs);
    EXPECT_FALSE(held.Hold(common, "book", security));
    deleter.Close();
    for (const std::string& path : fs.created) {
      EXPECT_EQ(path.rfind(faulty + "\\", 0), std::string::npos) << "made below it: " << path;
    }
    for (int i = 0; i <= c.level; ++i) {
      EXPECT_TRUE(Renamable(levels[i])) << levels[i] << " is still held";
    }
  }
}

}  // namespace
}  // namespace quivo_test
