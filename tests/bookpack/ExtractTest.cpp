// bookpack extract: a round trip, and hostile packages that try to write outside DIR.
#include <gtest/gtest.h>

#include <functional>

#include "tests/bookpack/ExpectedPackage.h"

namespace bookpack::testing {
namespace {

// BOOKPACK_EXE has to be defined by the build as the path of the tool; the tests start that
// program as a separate process and judge it by its exit code, its error text and the files it
// leaves.
const fs::path kTool = BOOKPACK_EXE;
using book::testing::TestBook;
using book::testing::ToBytes;

// GoogleTest builds a new fixture object for each TEST_F, so one test's files never reach the
// next. Loops inside a test share the folder and have to clear up or overwrite between rounds.
class ExtractTest : public ::testing::Test {
 protected:
  // Writes the package to book.exe, replacing the one from an earlier call, and runs the tool with
  // "dir" beside it as the target. The target is not created here, so a test can tell whether the
  // tool made it. Options in extra follow the two paths.
  ToolResult Extract(const TestBook& book, std::vector<std::string> extra = {}) {
    WriteBytes(scratch_ / "book.exe", book.Build());
    std::vector<std::string> args = {"extract", (scratch_ / "book.exe").string(),
                                     (scratch_ / "dir").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(kTool, args, scratch_);
  }
  ScratchFolder scratch_;
};

TEST_F(ExtractTest, WritesEveryEntryBelowDir) {
  // The repeated name shows that the later table entry overwrites the earlier one, and "x/y.txt"
  // that a forward slash separates folders just as a backslash does.
  TestBook book;
  book.entries = {{"index.html", ToBytes("cover")},
                  {"a\\b\\c.txt", ToBytes("deep")},
                  {"a\\b\\c.txt", ToBytes("later wins")},
                  {"x/y.txt", ToBytes("slash")}};
  const ToolResult result = Extract(book);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadText(scratch_ / "dir" / "index.html"), "cover");
  EXPECT_EQ(ReadText(scratch_ / "dir" / "a" / "b" / "c.txt"), "later wins");
  EXPECT_EQ(ReadText(scratch_ / "dir" / "x" / "y.txt"), "slash");
}

TEST_F(ExtractTest, RefusesNamesThatLeaveDirAndWritesNothing) {
  for (const std::string name :
       {"..\\evil.txt", "a\\..\\..\\evil.txt", "a/../../evil.txt", "\\evil.txt", "/tmp/evil.txt",
        "C:evil.txt", "CON",
        // every device name Windows knows, as the verify finds them
        "COM\xB9.txt", "LPT\xC2\xB2", "CONIN$", "a\\conout$.log", "nul .", "com0"}) {
    SCOPED_TRACE(name);
    TestBook book;
    // The harmless entry comes first on purpose: if names were checked one at a time while
    // writing, index.html would already be on disk when the bad name is met, and the check that
    // "dir" does not exist would fail.
    book.entries = {{"index.html", ToBytes("cover")}, {name, ToBytes("evil")}};
    const ToolResult result = Extract(book);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("nothing was extracted"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(scratch_ / "dir"));
    // A name such as "..\evil.txt" would land here, next to book.exe, so the listing of the parent
    // folder catches an escape that looking only at "dir" would miss.
    EXPECT_EQ(Listing(scratch_.path()), std::vector<std::string>{"book.exe"});
  }
}

TEST_F(ExtractTest, NeverFollowsALinkPlantedOnThePath) {
  fs::create_directories(scratch_ / "outside");
  WriteText(scratch_ / "outside" / "victim.txt", "untouched");
  struct Case {
    std::string label;
    std::string entry;
    // Run once "dir" exists again, because a link can only be created inside an existing folder.
    std::function<void()> plant;
  };
  const std::vector<Case> cases = {
      {"folder link", "pages\\victim.txt",
       [&] { fs::create_directory_symlink(scratch_ / "outside", scratch_ / "dir" / "pages"); }},
      {"file link", "victim.txt",
       [&] {
         fs::create_symlink(scratch_ / "outside" / "victim.txt", scratch_ / "dir" / "victim.txt");
       }},
      {"deeper folder link", "a\\pages\\victim.txt",
       [&] {
         fs::create_directories(scratch_ / "dir" / "a");
         fs::create_directory_symlink(scratch_ / "outside", scratch_ / "dir" / "a" / "pages");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // remove_all deletes a symbolic link itself and not what it points to, so the victim file
    // outlives the clearing between cases.
    fs::remove_all(scratch_ / "dir");
    fs::create_directories(scratch_ / "dir");
    c.plant();
    TestBook book;
    book.entries = {{"index.html", ToBytes("cover")}, {c.entry, ToBytes("overwritten")}};
    // The planted link already makes "dir" non-empty, so without --force the run would be refused
    // for that reason and the link check would go untested.
    const ToolResult result = Extract(book, {"--force"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("symbolic link"), std::string::npos) << result.err;
    EXPECT_EQ(ReadText(scratch_ / "outside" / "victim.txt"), "untouched");
    // Also catches a stray new file in the linked folder, which the unchanged victim text alone
    // would not show.
    EXPECT_EQ(Listing(scratch_ / "outside"), std::vector<std::string>{"victim.txt"});
  }
}

TEST_F(ExtractTest, RefusesANonEmptyDirUnlessForced) {
  WriteText(scratch_ / "dir" / "old.txt", "old");
  // The entries stay at TestBook's defaults, index.html and pages\p1.html, which the last listing
  // expects.
  TestBook book;
  ToolResult result = Extract(book);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("is not empty; give --force"), std::string::npos) << result.err;
  EXPECT_EQ(Listing(scratch_ / "dir"), std::vector<std::string>{"old.txt"});
  // With --force the book is added to what is there: old.txt stays, and nothing is cleared first.
  result = Extract(book, {"--force"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Listing(scratch_ / "dir"),
            (std::vector<std::string>{"index.html", "old.txt", "pages", "pages/p1.html"}));
}

// Extracting into the folder that holds the package would overwrite the package with one of
// its own entries while it is being read.
TEST_F(ExtractTest, RefusesATargetThatHoldsThePackage) {
  TestBook book;
  book.entries = {{"index.html", ToBytes("cover")}, {"book.exe", ToBytes("replaces the package")}};
  WriteBytes(scratch_ / "book.exe", book.Build());
  const Bytes package = ReadBytes(scratch_ / "book.exe");
  fs::create_directories(scratch_ / "dir");
  // The hard link makes dir/index.html the same file as the package under another path, so
  // comparing path names would not notice the clash. The first target clashes through the entry
  // named book.exe, the second through this link.
  fs::create_hard_link(scratch_ / "book.exe", scratch_ / "dir" / "index.html");
  const std::vector<std::string> targets = {scratch_.path().string(), (scratch_ / "dir").string()};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    // Calls RunTool directly because Extract always aims at "dir".
    const ToolResult result =
        RunTool(kTool, {"extract", (scratch_ / "book.exe").string(), target, "--force"}, scratch_);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("book.exe itself; extract into another folder"), std::string::npos)
        << result.err;
    EXPECT_EQ(ReadBytes(scratch_ / "book.exe"), package);
  }
}

// A failure halfway leaves the folder as it was: what the run created is taken away again,
// the folders it made for DIR included.
TEST_F(ExtractTest, AFailedExtractionLeavesNothingItCreated) {
  struct Case {
    std::string label;
    std::vector<book::testing::TestEntry> entries;  // the last one cannot be written
    std::string target;
    std::vector<std::string> extra;
    std::vector<std::string> after;  // below scratch
  };
  const std::vector<Case> cases = {
      {"a file in the way in DIR",
       {{"index.html", ToBytes("cover")},
        {"new\\deep\\x.txt", ToBytes("x")},
        {"a\\b.txt", ToBytes("b")}},
       "dir",
       {"--force"},
       {"book.exe", "dir", "dir/a"}},
      {"a file in the way from the package itself, into new folders",
       {{"index.html", ToBytes("cover")},
        {"new\\deep\\x.txt", ToBytes("x")},
        {"a", ToBytes("a")},
        {"a\\b.txt", ToBytes("b")}},
       "fresh/deeper",
       {},
       {"book.exe", "dir", "dir/a"}},
  };
  // Planted once before the loop. It blocks the first case, where "a" has to be a folder for
  // a\b.txt; in the second case the package's own entry "a" does the blocking and this file is
  // only a bystander. Both runs must leave it alone.
  WriteText(scratch_ / "dir" / "a", "in the way");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestBook book;
    book.entries = c.entries;
    WriteBytes(scratch_ / "book.exe", book.Build());
    std::vector<std::string> args = {"extract", (scratch_ / "book.exe").string(),
                                     (scratch_ / c.target).string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolResult result = RunTool(kTool, args, scratch_);
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_NE(result.err.find("a symbolic link or not a folder"), std::string::npos) << result.err;
    // By the time the last entry fails, new\deep\x.txt has been reached, so the missing "new" and
    // "fresh" show that files and nested folders were removed again.
    EXPECT_EQ(Listing(scratch_.path()), c.after);
    EXPECT_EQ(ReadText(scratch_ / "dir" / "a"), "in the way");
  }
}

}  // namespace
}  // namespace bookpack::testing
