// The shared helpers' own checks: an error check that cannot fail, a scratch folder that is
// left behind or a package layout that points at the wrong bytes would let every test built
// on them pass for nothing.
#include <fstream>
#include <functional>
#include <stdexcept>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/MemoryPackage.h"
#include "tests/support/PackageLayout.h"
#include "tests/support/RaisesError.h"
#include "tests/support/ScratchFolder.h"

namespace testsupport {
namespace {

// Runs each helper against something that can contradict it. RaisesError meets matching, unrelated
// and derived error classes, and its failures are caught and their messages inspected. The
// ScratchFolder tests create folders in an inner block, so that the destructor has run before the
// last expectations look at the disk. PackageLayout's positions are compared with what
// TPackageReader reports for the same built bytes.
struct DiskError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct OtherError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A handler for DiskError would catch this class too; only a comparison of the exact type tells
// them apart.
struct NarrowerDiskError : DiskError {
  using DiskError::DiskError;
};

TEST(RaisesError, PassesForTheClassAndTheTextExpected) {
  EXPECT_TRUE(RaisesError<DiskError>([] { throw DiskError("disk full"); }, "disk full"));
  // Here the expected text comes from a callable, which receives the raised error and can check it
  // as well.
  EXPECT_TRUE(RaisesError<DiskError>([] { throw DiskError("code 5"); },
                                     [](const DiskError& error) {
                                       EXPECT_STREQ(error.what(), "code 5");
                                       return std::string("code 5");
                                     }));
}

TEST(RaisesError, FailsForEveryOtherOutcome) {
  struct Case {
    const char* what;
    std::function<void()> action;
    // A part of the failure message that must appear; for the class cases it is the name of the
    // class actually raised.
    const char* complaint;
  };
  const Case cases[] = {
      {"nothing raised", [] {}, "raised no error; expected"},
      {"another class", [] { throw OtherError("disk full"); }, "OtherError"},
      {"a subclass", [] { throw NarrowerDiskError("disk full"); }, "NarrowerDiskError"},
      {"no std::exception", [] { throw 42; }, "no std::exception"},
      {"another text", [] { throw DiskError("disk empty"); }, "\"disk empty\" instead of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Passes only if the inner EXPECT_TRUE reports exactly one non-fatal failure containing the
    // complaint, so a RaisesError that wrongly succeeds fails this test.
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(RaisesError<DiskError>(c.action, "disk full")),
                            c.complaint);
  }
  EXPECT_NONFATAL_FAILURE(
      EXPECT_TRUE(RaisesError<DiskError>([] { throw DiskError("code 5"); },
                                         [](const DiskError&) { return std::string("code 6"); })),
      "instead of \"code 6\"");
}

TEST(ScratchFolder, IsNewAndGoesWithEverythingInIt) {
  fs::path kept;
  {
    ScratchFolder first("support");
    const ScratchFolder second("support");
    EXPECT_NE(first.FsPath(), second.FsPath());
    EXPECT_TRUE(fs::is_directory(first.FsPath()));
    EXPECT_EQ(first.Path(), first.FsPath().string());
    kept = first.FsPath();
    fs::create_directories(first / "inner" / "deeper");
    for (const fs::path& file :
         {fs::path(first / "top.txt"), first / "inner" / "deeper" / "low.txt"}) {
      std::ofstream(file) << "x";
      fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
    }
    // A folder its owner may not write keeps its entries on Linux; Windows reads the
    // permission as the read-only attribute.
    fs::permissions(first / "inner" / "deeper", fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
    const std::string asText = first / "top.txt";
    EXPECT_EQ(fs::path(asText), first.FsPath() / "top.txt");
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(ScratchFolder, RemovesALinkWithoutEmptyingWhatItPointsAt) {
  const ScratchFolder outside("support-outside");
  std::ofstream(outside / "keep.txt") << "x";
  fs::path link;
  {
    const ScratchFolder scratch("support");
    link = scratch / "link";
    std::error_code error;
    fs::create_directory_symlink(outside.FsPath(), link, error);
    if (error) GTEST_SKIP() << "no directory link here: " << error.message();
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

}  // namespace
}  // namespace testsupport

namespace book::testing {
namespace {

// The layout agrees with the reader on every position, with and without an index and with
// bytes behind the trailer.
TEST(PackageLayout, AgreesWithTheReader) {
  TestBook plain;
  TestBook signedBook;
  // 300 bytes behind the trailer, so the reader has to search for it instead of finding it at the
  // very end.
  signedBook.suffix = Bytes(300, 0x30);
  TestBook noIndex;
  noIndex.withIndex = false;
  for (const TestBook* book : {&plain, &signedBook, &noIndex}) {
    // Must stay alive for the whole pass, because the source only refers to it.
    const Bytes file = book->Build();
    MemorySource source(file);
    TPackageReader reader(source);
    ASSERT_TRUE(reader.FindTrailer());
    ASSERT_EQ(reader.ReadHeader(), TReadStatus::Ok);
    // The layout does not search for the trailer; it is told how many bytes follow it. The reader
    // found it by itself, so the comparison below is between two separate routes.
    const PackageLayout layout(file, book->suffix.size());
    EXPECT_EQ(static_cast<int64_t>(layout.trailer), reader.TrailerOffset());
    EXPECT_EQ(LoadInt32(&file[layout.headerSizeWord]), kHeaderSize);
    // The table begins right behind the prefix, at 19 for the default stub text.
    EXPECT_EQ(layout.table, book->prefix.size());
    EXPECT_EQ(LoadInt32(&file[layout.EntryCount()]), reader.Header().EntryCount);
    EXPECT_EQ(LoadInt32(&file[layout.TableOffset()]), reader.Header().TableOffset);
    EXPECT_EQ(LoadInt32(&file[layout.TableEnd()]), reader.Header().TableEnd);
    EXPECT_EQ(LoadInt32(&file[layout.BuilderMark()]), kBuilderMark);
    EXPECT_EQ(FixedText(reinterpret_cast<const char*>(&file[layout.BookId()]), kBookIdSize),
              book->id);
    EXPECT_EQ(
        FixedText(reinterpret_cast<const char*>(&file[layout.MainFileName()]), kMainFileNameSize),
        book->mainFile);
    EXPECT_EQ(file[layout.RunDirect()], book->runDirect);
    // Without an index the header directly follows the table, so the distance between them, and
    // with it the record count, is 0.
    EXPECT_EQ(layout.IndexRecords(), book->withIndex ? book->entries.size() : 0);
    // Has to come before the first ReadEntryHead, as in WalkPackage.
    ASSERT_EQ(reader.ReadTableCount(), TReadStatus::Ok);
    // Fatal on mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(layout.entries.size(), book->entries.size());
    for (size_t i = 0; i < layout.entries.size(); ++i) {
      TEntryHead head;
      ASSERT_EQ(reader.ReadEntryHead(head), TReadStatus::Ok);
      const EntryRecord& entry = layout.entries[i];
      EXPECT_EQ(static_cast<int64_t>(entry.nameLengthWord), head.Offset) << i;
      EXPECT_EQ(static_cast<int64_t>(entry.data), head.DataOffset) << i;
      EXPECT_EQ(LoadInt32(&file[entry.dataLengthWord]), head.DataLength) << i;
      // Measured against the book's own data, not a stored length: the first default entry must
      // end 17 bytes after its data begins.
      EXPECT_EQ(entry.end, entry.data + book->entries[i].data.size()) << i;
      if (book->withIndex) {
        // An index record points at the entry's NameLength word, not at its name or data.
        EXPECT_EQ(LoadInt32(&file[layout.IndexEntryOffset(i)]), entry.nameLengthWord) << i;
      }
    }
    // Adding up the stored lengths entry by entry must arrive at the same place as the header's
    // TableEnd.
    EXPECT_EQ(layout.entries.back().end, layout.tableEnd);
  }
}

}  // namespace
}  // namespace book::testing
