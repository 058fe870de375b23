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
        FCommon(FTemp / "common"),
        FLumbrix(FCommon + "\\Lumbrix"),
        FSe(FLumbrix + "\\SE"),
        FBookFolder(FSe + "\\book") {
    ::CreateDirectoryA(FCommon.c_str(), nullptr);
  }

  testsupport::ScratchFolder FTemp;
  const std::string FCommon, FLumbrix, FSe, FBookFolder;
  const TPrivateFolderSecurity FSecurity;
  LinkFileSystem FFileSystem;  // records the folders it creates
};

TEST_F(HeldBookFolderTest, HeldLevelsCannotBeRenamedAndTheBookFolderNotDeleted) {
  THeldBookFolder held(FFileSystem);
  ASSERT_TRUE(held.Hold(FCommon, "book", FSecurity));
  EXPECT_EQ(FFileSystem.created, (std::vector<std::string>{FLumbrix, FSe, FBookFolder}));
  for (const std::string& level : {FLumbrix, FSe, FBookFolder}) {
    SCOPED_TRACE(level);
    EXPECT_FALSE(Renamable(level));
  }
  EXPECT_FALSE(::RemoveDirectoryA(FBookFolder.c_str()));
  // What is in the folder is the launcher's to write and delete as before.
  testsupport::WriteFileText(FBookFolder + "\\page.html", "p");
  EXPECT_TRUE(::DeleteFileA((FBookFolder + "\\page.html").c_str()));

  held.ReleaseBookFolder();
  EXPECT_TRUE(::RemoveDirectoryA(FBookFolder.c_str())) << "let go of for its removal";
  EXPECT_FALSE(Renamable(FSe)) << "the levels above are still held";
  EXPECT_FALSE(Renamable(FLumbrix));

  held.Release();
  EXPECT_TRUE(Renamable(FSe));
  EXPECT_TRUE(Renamable(FLumbrix));
}

TEST_F(HeldBookFolderTest, FoundLevelsAreHeldAsTheyAre) {
  ::CreateDirectoryA(FLumbrix.c_str(), nullptr);
  ::CreateDirectoryA(FSe.c_str(), nullptr);
  ::CreateDirectoryA(FBookFolder.c_str(), nullptr);
  testsupport::WriteFileText(FBookFolder + "\\kept.txt", "k");
  THeldBookFolder held(FFileSystem);
  // Wine reads a folder's access list from its Unix mode, which leaves others reading only.
  ASSERT_TRUE(held.Hold(FCommon, "book", FSecurity));
  EXPECT_TRUE(FFileSystem.created.empty());
  EXPECT_FALSE(Renamable(FBookFolder));
  EXPECT_EQ(testsupport::ReadFileText(FBookFolder + "\\kept.txt"), "k");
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
    testsupport::RemoveTree(FLumbrix);
    FFileSystem.created.clear();
    FFileSystem.links.clear();
    const std::string levels[] = {FLumbrix, FSe, FBookFolder};
    const std::string& faulty = levels[c.level];
    for (int i = 0; i < c.level; ++i) ::CreateDirectoryA(levels[i].c_str(), nullptr);
    TKernelHandle deleter;
    switch (c.fault) {
      case Fault::Link:
        ::CreateDirectoryA(faulty.c_str(), nullptr);
        FFileSystem.AddLink(faulty, true);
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

    THeldBookFolder held(FFileSystem);
    EXPECT_FALSE(held.Hold(FCommon, "book", FSecurity));
    deleter.Close();
    for (const std::string& path : FFileSystem.created) {
      EXPECT_EQ(path.rfind(faulty + "\\", 0), std::string::npos) << "made below it: " << path;
    }
    for (int i = 0; i <= c.level; ++i) {
      EXPECT_TRUE(Renamable(levels[i])) << levels[i] << " is still held";
    }
  }
}

}  // namespace
}  // namespace quivo_test
