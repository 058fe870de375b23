// The bookpack executable's extract command, for what only the executable shows: its exit
// codes, the problems and the refusal on standard error, the count it prints and -q. The work
// itself is tested through the library (tests/bookpack/operations/ExtractTest.cpp).
#include <gtest/gtest.h>

#include "tests/bookpack/ExpectedPackage.h"

namespace bookpack::testing {
namespace {

const fs::path kTool = BOOKPACK_EXE;
using book::testing::TestBook;
using book::testing::ToBytes;

class ExtractToolTest : public ::testing::Test {
 protected:
  ToolResult Extract(const TestBook& book, std::vector<std::string> extra = {}) {
    WriteBytes(scratch_ / "book.exe", book.Build());
    std::vector<std::string> args = {"extract", (scratch_ / "book.exe").string(),
                                     (scratch_ / "dir").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(kTool, args, scratch_);
  }
  ScratchFolder scratch_;
};

TEST_F(ExtractToolTest, SaysHowManyFilesItWroteUnlessQuiet) {
  TestBook book;
  book.entries = {{"index.html", ToBytes("cover")}, {"a\\b.txt", ToBytes("b")}};
  ToolResult result = Extract(book);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "extracted 2 files into " + (scratch_ / "dir").string() + "\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadText(scratch_ / "dir" / "a" / "b.txt"), "b");
  result = Extract(book, {"--force", "-q"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// Each problem on a line of its own, then the refusal; exit 1 and nothing written.
TEST_F(ExtractToolTest, ARefusedPackageExitsWithOneAndItsProblemsOnStandardError) {
  TestBook book;
  book.entries = {{"index.html", ToBytes("cover")},
                  {"..\\evil.txt", ToBytes("evil")},
                  {"CON", ToBytes("device")}};
  const ToolResult result = Extract(book);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "bookpack: error: entry 2 at offset 46 (..\\evil.txt): has a \"..\" component, so the "
            "launcher refuses it as leaving the book folder\n"
            "bookpack: error: CON: uses the reserved device name \"CON\"\n"
            "bookpack: " +
                (scratch_ / "book.exe").string() + ": refused; nothing was extracted\n");
  EXPECT_FALSE(fs::exists(scratch_ / "dir"));
}

}  // namespace
}  // namespace bookpack::testing
