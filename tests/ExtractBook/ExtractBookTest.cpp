// TExtractBook::ExtractFrom: the whole road of a good package, the progress dialog's bar and
// Abort, the refusals and the errors that pass through.
#include "ExtractBook/ExtractBook.h"

#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "tests/ExtractBook/BookFixture.h"
#include "tests/support/RaisesError.h"

namespace quivo_test {
namespace {

using ExtractTest = BookTest;

TEST_F(ExtractTest, WritesEveryEntryAndAnswersTheLaunchQuestions) {
  FBook.entries = {{"index.html", ToBytes("<html>book</html>")},
                   {"pages\\p1.html", ToBytes("<p>one</p>")},
                   {"pages\\img\\cover.png", ToBytes("PNG")},
                   {"style.css", ToBytes("body{}")}};
  WritePackage();
  TExtractBook extractor;
  EXPECT_TRUE(extractor.ExtractFrom(PackageFile()));
  for (const TestEntry& entry : FBook.entries) {
    EXPECT_EQ(testsupport::ReadFileText(Target(entry.name)), Text(entry.data)) << entry.name;
  }
  EXPECT_EQ(extractor.GetMainFilePath(), BookFolder() + "\\index.html");
  EXPECT_FALSE(extractor.FRunDirect);
}

TEST_F(ExtractTest, RunDirectOnlyForTheByteOne) {
  struct Case {
    uint8_t flag;
    bool runDirect;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{255, false}}) {
    SCOPED_TRACE(static_cast<int>(c.flag));
    FBook.runDirect = c.flag;
    WritePackage();
    TExtractBook extractor;
    ASSERT_TRUE(extractor.ExtractFrom(PackageFile()));
    EXPECT_EQ(extractor.FRunDirect, c.runDirect);
  }
}

TEST_F(ExtractTest, MainFilePathIsTakenAsItStands) {
  FBook.mainFile = "pages\\..x\\.\\Start.HTM";
  WritePackage();
  TExtractBook extractor;
  ASSERT_TRUE(extractor.ExtractFrom(PackageFile()));
  EXPECT_EQ(extractor.GetMainFilePath(), BookFolder() + "\\pages\\..x\\.\\Start.HTM");
}

TEST_F(ExtractTest, ProgressRunsFromOneToNEachBeforeItsEntryIsWritten) {
  FBook.entries.clear();
  for (int i = 1; i <= 5; ++i) {
    FBook.entries.push_back({"e" + std::to_string(i) + ".txt", ToBytes(std::to_string(i))});
  }
  WritePackage();
  ProgressWatch watch;
  std::vector<std::string> problems;
  watch.onPosition = [&](int32_t position) {
    if (position == 0) return;
    // At position i, entries 1 .. i-1 are on disk and entry i is not yet.
    for (int32_t k = 1; k <= 5; ++k) {
      const bool there = FileExists(Target("e" + std::to_string(k) + ".txt"));
      if (there != (k < position)) {
        problems.push_back("position " + std::to_string(position) + ", entry " + std::to_string(k));
      }
    }
  };
  TExtractBook extractor;
  EXPECT_TRUE(extractor.ExtractFrom(PackageFile()));
  EXPECT_EQ(watch.maximum, 5);
  EXPECT_EQ(watch.positions, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(watch.caption, "Extracting Files...");
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_FALSE(::IsWindow(watch.dialog)) << "the dialog is released";
}

TEST_F(ExtractTest, NoEntriesGiveAnEmptyBookFolderAndTheDialogComesAndGoes) {
  FBook.entries.clear();
  WritePackage();
  ProgressWatch watch;
  TExtractBook extractor;
  EXPECT_TRUE(extractor.ExtractFrom(PackageFile()));
  EXPECT_TRUE(DirectoryExists(BookFolder()));
  EXPECT_TRUE(Listing(BookFolder()).empty());
  EXPECT_EQ(watch.maximum, 0);
  EXPECT_EQ(watch.positions, std::vector<int32_t>{0});
  ASSERT_NE(watch.dialog, nullptr);
  EXPECT_FALSE(::IsWindow(watch.dialog));
}

TEST_F(ExtractTest, AbortBeforeEntryKRemovesTheWholeBookFolder) {
  FBook.entries = {{"a.txt", ToBytes("a")}, {"b.txt", ToBytes("b")}, {"c.txt", ToBytes("c")}};
  WritePackage();
  // Left by an earlier run: goes with the folder.
  ForceDirectories(BookFolder());
  testsupport::WriteFileText(Target("old.txt"), "old");

  ProgressWatch watch;
  bool firstWritten = false;
  watch.onPosition = [&](int32_t position) {
    if (position != 2) return;
    firstWritten = FileExists(Target("a.txt"));
    watch.ClickAbort();
  };
  TExtractBook extractor;
  EXPECT_FALSE(extractor.ExtractFrom(PackageFile()));
  EXPECT_TRUE(firstWritten);
  EXPECT_FALSE(DirectoryExists(BookFolder()));
  EXPECT_EQ(watch.positions.back(), 2) << "nothing after the abort";
  EXPECT_FALSE(::IsWindow(watch.dialog));
}

TEST_F(ExtractTest, TwoEntriesOfOneNameLeaveTheLaterData) {
  FBook.entries = {{"same.txt", ToBytes("first")}, {"same.txt", ToBytes("second")}};
  WritePackage();
  TExtractBook extractor;
  EXPECT_TRUE(extractor.ExtractFrom(PackageFile()));
  EXPECT_EQ(testsupport::ReadFileText(Target("same.txt")), "second");
}

TEST_F(ExtractTest, AnExistingBookFolderIsReused) {
  ForceDirectories(BookFolder());
  testsupport::WriteFileText(Target("index.html"), "stale page that is longer than the new one");
  testsupport::WriteFileText(Target("other.txt"), "kept");
  WritePackage();
  TExtractBook extractor;
  EXPECT_TRUE(extractor.ExtractFrom(PackageFile()));
  EXPECT_EQ(testsupport::ReadFileText(Target("index.html")), Text(FBook.entries[0].data));
  EXPECT_EQ(testsupport::ReadFileText(Target("other.txt")), "kept");
}

TEST_F(ExtractTest, LargeEntriesAreCopiedWhole) {
  Bytes big(200000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7 + i / 300);
  FBook.entries = {{"big.bin", big}, {"small.txt", ToBytes("s")}};
  WritePackage();
  TExtractBook extractor;
  EXPECT_TRUE(extractor.ExtractFrom(PackageFile()));
  EXPECT_EQ(testsupport::ReadFileText(Target("big.bin")), Text(big));
  EXPECT_EQ(testsupport::ReadFileText(Target("small.txt")), "s");
}

// --- Refusals before anything is created -------------------------------------------------

TEST_F(ExtractTest, RefusedPackagesCreateNothing) {
  struct Case {
    const char* what;
    std::function<void(TestBook&)> change;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"no package", nullptr, [](Bytes& f) { f = ToBytes("MZ just a program"); }},
      {"trailer 8000 bytes from the end", [](TestBook& b) { b.suffix.assign(8000, 0); }, nullptr},
      {"seven trailer words", nullptr,
       [](Bytes& f) { Put32(f, PackageLayout(f).headerSizeWord, book::kTrailerWord); }},
      {"HeaderSize 1023", nullptr,
       [](Bytes& f) { Put32(f, PackageLayout(f).headerSizeWord, 1023); }},
      {"HeaderSize 1025", nullptr,
       [](Bytes& f) { Put32(f, PackageLayout(f).headerSizeWord, 1025); }},
      {"empty book id", [](TestBook& b) { b.id = ""; }, nullptr},
      {"book id ..", [](TestBook& b) { b.id = ".."; }, nullptr},
      {"book id with a backslash", [](TestBook& b) { b.id = "a\\b"; }, nullptr},
      {"main file leaving the folder", [](TestBook& b) { b.mainFile = "..\\evil.html"; }, nullptr},
      {"main file with a drive", [](TestBook& b) { b.mainFile = "C:evil.html"; }, nullptr},
      {"TableCount differs", nullptr, [](Bytes& f) { Put32(f, PackageLayout(f).table, 3); }},
      {"TableOffset past the end", nullptr,
       [](Bytes& f) { Put32(f, PackageLayout(f).TableOffset(), 0x7FFFFFF0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestBook variant = FBook;
    if (c.change) c.change(variant);
    Bytes bytes = variant.Build();
    if (c.damage) c.damage(bytes);
    WritePackage(bytes);
    ForceDirectories(GetBookRootFolder());
    const std::vector<std::string> before = Listing(GetBookRootFolder());
    ProgressWatch watch;
    TExtractBook extractor;
    EXPECT_THROW(extractor.ExtractFrom(PackageFile()), EBookDamaged);
    EXPECT_EQ(Listing(GetBookRootFolder()), before) << "no folder created";
    EXPECT_EQ(watch.rangesSet, 0) << "no dialog";
    extractor.RemoveBookFolder();  // nothing known, nothing done
  }
}

// --- Entries refused halfway --------------------------------------------------------------

TEST_F(ExtractTest, ARefusedEntryStopsTheExtractionAndKeepsWhatWasWritten) {
  struct Case {
    const char* what;
    TestEntry second;
    int32_t dataLength;  // written over the second entry's length when not 1
  };
  const Case cases[] = {
      {"data length 0", {"two.txt", ToBytes("x")}, 0},
      {"negative data length", {"two.txt", ToBytes("x")}, -5},
      {"name leaving the folder", {"..\\two.txt", ToBytes("x")}, 1},
      {"name starting with a backslash", {"\\two.txt", ToBytes("x")}, 1},
      {"name with a colon", {"C:two.txt", ToBytes("x")}, 1},
      {"dot-dot component after a slash", {"sub/../../two.txt", ToBytes("x")}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestBook variant = FBook;
    variant.entries = {{"one.txt", ToBytes("1")}, c.second, {"three.txt", ToBytes("3")}};
    Bytes bytes = variant.Build();
    if (c.dataLength != 1)
      Put32(bytes, PackageLayout(bytes).entries[1].dataLengthWord, c.dataLength);
    WritePackage(bytes);
    ProgressWatch watch;
    TExtractBook extractor;
    EXPECT_THROW(extractor.ExtractFrom(PackageFile()), EBookDamaged);
    EXPECT_EQ(Listing(BookFolder()), std::vector<std::string>{"one.txt"});
    EXPECT_FALSE(FileExists(GetBookRootFolder() + "\\two.txt"));
    EXPECT_FALSE(::IsWindow(watch.dialog));
    testsupport::RemoveTree(BookFolder());
  }
}

// --- Errors that pass through -------------------------------------------------------------

TEST_F(ExtractTest, AMissingPackageRaisesTheOpenErrorWithItsPath) {
  TExtractBook extractor;
  ASSERT_TRUE(testsupport::RaisesError<EFOpenError>(
      [&] { extractor.ExtractFrom(PackageFile() + L".missing"); },
      "Cannot open file " + FPackagePath + ".missing"));
}

TEST_F(ExtractTest, AHeaderCutShortIsADamagedBook) {
  // The trailer and a HeaderSize of 1024, with fewer than 1024 bytes in front.
  Bytes bytes = ToBytes("short");
  bytes.resize(bytes.size() + 4);
  Put32(bytes, bytes.size() - 4, book::kHeaderSize);
  for (int i = 0; i < book::kTrailerWordCount; ++i) {
    bytes.resize(bytes.size() + 4);
    Put32(bytes, bytes.size() - 4, book::kTrailerWord);
  }
  WritePackage(bytes);
  TExtractBook extractor;
  EXPECT_THROW(extractor.ExtractFrom(PackageFile()), EBookDamaged);
  EXPECT_FALSE(DirectoryExists(BookFolder()));
}

TEST_F(ExtractTest, DataCutShortIsADamagedBookAndKeepsTheEarlierEntries) {
  FBook.entries = {{"one.txt", ToBytes("1")}, {"two.txt", ToBytes("22")}};
  Bytes bytes = FBook.Build();
  Put32(bytes, PackageLayout(bytes).entries[1].dataLengthWord, 0x7FFFFF00);
  WritePackage(bytes);
  ProgressWatch watch;
  TExtractBook extractor;
  EXPECT_THROW(extractor.ExtractFrom(PackageFile()), EBookDamaged);
  EXPECT_EQ(testsupport::ReadFileText(Target("one.txt")), "1");
  EXPECT_FALSE(FileExists(Target("two.txt"))) << "nothing of the entry cut short is written";
  EXPECT_FALSE(::IsWindow(watch.dialog)) << "the dialog is released on the way out";
  // The file is not held open any more: the package can be replaced.
  EXPECT_TRUE(::DeleteFileA(FPackagePath.c_str()));
}

TEST_F(ExtractTest, AFolderInTheWayRaisesTheCreateErrorWithTheTargetPath) {
  ForceDirectories(Target("index.html"));
  WritePackage();
  TExtractBook extractor;
  ASSERT_TRUE(testsupport::RaisesError<EFCreateError>(
      [&] { extractor.ExtractFrom(PackageFile()); }, "Cannot create file " + Target("index.html")));
}

TEST_F(ExtractTest, ANegativeCountOnWhichBothAgreeRaisesFromTheProgressBar) {
  Bytes bytes = FBook.Build();
  const PackageLayout layout(bytes);
  Put32(bytes, layout.EntryCount(), -1);
  Put32(bytes, layout.table, -1);
  WritePackage(bytes);
  ProgressWatch watch;
  TExtractBook extractor;
  ASSERT_TRUE(testsupport::RaisesError<EInvalidOperation>(
      [&] { extractor.ExtractFrom(PackageFile()); }, "TProgressBar property out of range"));
  EXPECT_TRUE(DirectoryExists(BookFolder()));
  EXPECT_TRUE(Listing(BookFolder()).empty());
  EXPECT_FALSE(::IsWindow(watch.dialog));
}

}  // namespace
}  // namespace quivo_test
