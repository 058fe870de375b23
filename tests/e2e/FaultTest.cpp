// The launcher meeting faults of its surroundings: an entry's file held open by another
// program, leftovers of an earlier run in the book folder, and the reader's Abort at the first,
// a middle and the last entry.
#include <shlobj.h>

#include <cstdlib>
#include <iostream>

#include <gtest/gtest.h>

#include "tests/e2e/BookFiles.h"
#include "tests/e2e/LauncherUnderTest.h"
#include "tests/e2e/RunFollower.h"
#include "tests/e2e/TopWindows.h"

namespace e2e {
namespace {

using book::testing::TestBook;
using book::testing::ToBytes;

constexpr DWORD kBound = 60000;
constexpr char kBookExe[] = "QuivoBook.exe";

class Fault : public ::testing::Test {
 protected:
  Fault() {
    book_.id = NewBookId();
    book_.prefix = LauncherBytes();
  }
  ~Fault() override { RemoveTree(Folder()); }

  std::string Folder() const { return BookFolder(book_.id); }
  std::string ExePath() const { return scratch_.Path() + "\\" + kBookExe; }
  void Write() const { WriteWholeFile(ExePath(), book_.Build()); }
  RunOutcome Run() const { return FollowToEnd(Process::Start(ExePath()), kBound); }

  TestBook book_;
  ScratchFolder scratch_;
};

TEST_F(Fault, EntryHeldOpenWithoutSharingIsACreateErrorAndEarlierEntriesStay) {
  book_.entries = {{"first.txt", ToBytes("one")}, {"held.txt", ToBytes("two")}};
  book_.mainFile = "first.txt";
  ASSERT_TRUE(SHCreateDirectoryExA(nullptr, Folder().c_str(), nullptr) == ERROR_SUCCESS);
  const std::string held = Folder() + "\\held.txt";
  WriteWholeFile(held, ToBytes("someone else's"));
  TKernelHandle holder(CreateFileA(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(holder.Get(), INVALID_HANDLE_VALUE);
  Write();

  const RunOutcome run = Run();
  EXPECT_EQ(run.exitCode, 1u) << run.Describe();
  EXPECT_EQ(run.ReportClass(kBookExe), "EFCreateError") << run.Describe();
  const auto text = run.ReportText().value_or("");
  EXPECT_TRUE(text.ends_with("\nCannot create file " + held + ".")) << text;
  holder.Close();
  EXPECT_EQ(ReadWholeFile(Folder() + "\\first.txt"), ToBytes("one"));
  EXPECT_EQ(ReadWholeFile(held), ToBytes("someone else's")) << "the held file is not touched";
}

// A read-only file and a hidden subfolder left by an earlier run: the removal at the end takes
// the read-only file with the book but never enters the hidden folder, so that folder and the
// book folder above it stay.
TEST_F(Fault, LeftoversOfAnEarlierRunAreRemovedExceptAHiddenFolder) {
  if (ViewerRegistered()) GTEST_SKIP() << "a desktop book viewer is registered on this machine";
  // An ".opf" book with no viewer registered takes the launcher route and is removed at once.
  book_.mainFile = "book.opf";
  book_.entries = {{"book.opf", ToBytes("<package/>")}, {"pages\\p1.html", ToBytes("<p/>")}};
  ASSERT_TRUE(SHCreateDirectoryExA(nullptr, (Folder() + "\\hidden").c_str(), nullptr) ==
              ERROR_SUCCESS);
  WriteWholeFile(Folder() + "\\hidden\\kept.txt", ToBytes("kept"));
  SetFileAttributesA((Folder() + "\\hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
  WriteWholeFile(Folder() + "\\old.txt", ToBytes("old"));
  SetFileAttributesA((Folder() + "\\old.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  Write();

  const RunOutcome run = Run();
  EXPECT_EQ(run.exitCode, 0u) << run.Describe();
  EXPECT_TRUE(run.boxes.empty()) << run.Describe();
  EXPECT_EQ(ListTree(Folder()), (std::vector<std::string>{"hidden", "hidden\\kept.txt"}));
}

// ---- Abort -----------------------------------------------------------------------------------

// A large entry keeps the launcher busy without a message pass, long enough to click during it.
constexpr size_t kLargeEntry = 96u << 20;

using AbortAt = Fault;

// Clicked during the first entry (or before it): the click counts at the next pass, the book
// folder goes, nothing is opened.
TEST_F(AbortAt, FirstEntryRemovesTheFolder) {
  book_.mainFile = "big.bin";
  book_.entries = {{"big.bin", Bytes(kLargeEntry, 'b')}, {"after.txt", ToBytes("after")}};
  Write();
  const Process process = Process::Start(ExePath());
  const auto dialog = WaitForProgressDialog(process, kBound);
  ASSERT_TRUE(dialog) << Summary(TopWindowsOf(process.Id()));
  ASSERT_NE(dialog->abort, nullptr);
  PostClick(dialog->abort);
  EXPECT_EQ(process.Wait(kBound), 0u);
  EXPECT_FALSE(FolderExists(Folder()));
}

TEST_F(AbortAt, MiddleEntryRemovesTheFolderWithEverythingWrittenSoFar) {
  constexpr int kEntries = 3000;
  book_.mainFile = "page0.html";
  book_.entries.clear();
  for (int i = 0; i < kEntries; ++i)
    book_.entries.push_back({"pages\\page" + std::to_string(i) + ".html", Bytes(256, 'p')});
  // Files of an earlier run go with the folder too.
  ASSERT_TRUE(SHCreateDirectoryExA(nullptr, Folder().c_str(), nullptr) == ERROR_SUCCESS);
  WriteWholeFile(Folder() + "\\earlier.txt", ToBytes("earlier"));
  Write();
  const Process process = Process::Start(ExePath());
  const auto dialog = WaitForProgressDialog(process, kBound);
  ASSERT_TRUE(dialog && dialog->bar && dialog->abort);
  std::optional<int> at;
  for (ULONGLONG deadline = GetTickCount64() + kBound; GetTickCount64() < deadline; Sleep(5)) {
    at = BarPosition(dialog->bar);
    if (!at || *at > 1) break;
  }
  ASSERT_TRUE(at && *at > 1 && *at < kEntries) << "no middle entry to click at";
  PostClick(dialog->abort);
  EXPECT_EQ(process.Wait(kBound), 0u);
  EXPECT_FALSE(FolderExists(Folder()));
  std::cout << "[ figures  ] Abort clicked at entry " << *at << " of " << kEntries << "\n";
}

// The last entry is written after the last message pass: a click made while it is written
// arrives when nothing looks for it any more, so the book extracts whole.
TEST_F(AbortAt, LastEntryHasNoEffect) {
  book_.mainFile = "absent.html";
  book_.entries = {
      {"a.txt", ToBytes("a")}, {"b.txt", ToBytes("b")}, {"last.bin", Bytes(kLargeEntry, 'l')}};
  Write();
  const Process process = Process::Start(ExePath());
  const auto dialog = WaitForProgressDialog(process, kBound);
  ASSERT_TRUE(dialog && dialog->bar && dialog->abort);
  // The bar answers only during a message pass; the answer 3 comes from the last pass.
  std::optional<int> at;
  for (ULONGLONG deadline = GetTickCount64() + kBound; GetTickCount64() < deadline;) {
    at = BarPosition(dialog->bar, 2000);
    if (!at || *at == 3) break;
  }
  ASSERT_EQ(at, 3) << "the last pass was not seen";
  // Let that pass finish; the large entry then takes far longer than this.
  Sleep(50);
  PostClick(dialog->abort);
  EXPECT_EQ(process.Wait(kBound), 0u);
  EXPECT_EQ(ListTree(Folder()), (std::vector<std::string>{"a.txt", "b.txt", "last.bin"}));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(
      GetFileAttributesExA((Folder() + "\\last.bin").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, kLargeEntry);
}

}  // namespace
}  // namespace e2e
