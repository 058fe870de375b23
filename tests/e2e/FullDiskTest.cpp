// A disk that fills up during extraction. It takes two processes: one without a limit writes
// the book executable (`--write-book`, the ctest fixture's set-up), then the test runs it inside
// a process whose file-size limit (set by the ctest wrapper with `ulimit -f`, which Wine turns
// into a failing write) stands in for a full disk.
#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/e2e/BookFiles.h"
#include "tests/e2e/LauncherUnderTest.h"
#include "tests/e2e/RunFollower.h"

namespace e2e {
namespace {

using book::testing::TestBook;
using book::testing::ToBytes;

constexpr char kBookExe[] = "FullDiskBook.exe";
constexpr char kBookId[] = "f0110000d15c0000f0110000d15c0000";
constexpr size_t kBigEntry = 4 * 1024 * 1024;

TestBook FullDiskBook() {
  TestBook book;
  book.id = kBookId;
  book.mainFile = "absent.opf";
  book.entries = {{"first.txt", ToBytes("written whole")},
                  {"big.bin", Bytes(kBigEntry, 0x5A)},
                  {"after.txt", ToBytes("never reached")}};
  return book;
}

void WriteBook() {
  TestBook book = FullDiskBook();
  book.prefix = LauncherBytes();
  WriteWholeFile(kBookExe, book.Build());
  RemoveTree(BookFolder(kBookId));
}

TEST(FullDisk, WriteFailsWithTheStreamWriteReport) {
  const char* limit = std::getenv("QUIVO_FILE_SIZE_LIMIT");
  ASSERT_TRUE(limit && *limit) << "runs only under a file-size limit (see CMakeLists)";
  const RunOutcome run = FollowToEnd(Process::Start(kBookExe), 60000);
  const std::string folder = BookFolder(kBookId);
  ASSERT_EQ(run.exitCode, 1u) << run.Describe();
  EXPECT_EQ(run.ReportClass(kBookExe), "EWriteError") << run.Describe();
  ASSERT_TRUE(run.ReportText().has_value());
  EXPECT_NE(run.ReportText()->find("\nStream write error."), std::string::npos)
      << *run.ReportText();
  // The entries before stay whole; the partial file is the only damage.
  EXPECT_EQ(ReadWholeFile(folder + "\\first.txt"), ToBytes("written whole"));
  const Bytes partial = ReadWholeFile(folder + "\\big.bin");
  EXPECT_LT(partial.size(), kBigEntry);
  EXPECT_EQ(partial, Bytes(partial.size(), 0x5A));
  EXPECT_FALSE(FileExists(folder + "\\after.txt"));
  RemoveTree(folder);
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--write-book") {
    e2e::WriteBook();
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
