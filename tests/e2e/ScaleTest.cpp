// Large books through the real launcher: many small entries spread over folders, and one entry
// just under the 2 GiB that signed 32-bit positions allow. Both must extract exactly and be
// removed again; the times are printed.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <gtest/gtest.h>

#include "tests/e2e/BookFiles.h"
#include "tests/e2e/LauncherUnderTest.h"
#include "tests/e2e/RunFollower.h"

namespace e2e {
namespace {

using book::testing::TestBook;
using book::testing::ToBytes;

constexpr DWORD kBound = 480000;

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

double Seconds(ULONGLONG since) { return static_cast<double>(GetTickCount64() - since) / 1000.0; }

std::string PageName(int i, int folders) {
  return "f" + std::to_string(i % folders) + "\\p" + std::to_string(i) + ".htm";
}
Bytes PageData(int i) { return ToBytes("page " + std::to_string(i) + "\n"); }

TEST(Scale, ManySmallEntriesExtractExactlyAndAreRemoved) {
  // A full run under Wine costs about a millisecond per entry for each of extraction and
  // removal; QUIVO_SCALE_ENTRIES sets the count for a longer run.
  const int entries = EnvNumber("QUIVO_SCALE_ENTRIES", 5000);
  const int folders = std::max(1, entries / 250);
  ScratchFolder scratch;
  TestBook book;
  book.prefix = ReadWholeFile(LauncherPath());
  book.id = NewBookId();
  book.mainFile = "absent.opf";
  book.withIndex = false;
  book.entries.clear();  // only the pages, not the test book's default entries
  for (int i = 0; i < entries; ++i) book.entries.push_back({PageName(i, folders), PageData(i)});
  const std::string exe = scratch.Path() + "\\Many.exe";
  WriteWholeFile(exe, book.Build());

  const ULONGLONG extractStart = GetTickCount64();
  const RunOutcome kept = FollowToEnd(Process::Start(exe), kBound);
  const double extractSeconds = Seconds(extractStart);
  ASSERT_EQ(kept.exitCode, 0u) << kept.Describe();
  const std::string folder = BookFolder(book.id);
  {
    std::vector<std::string> unexpected = ListTree(folder);
    std::erase_if(unexpected, [folders](const std::string& name) {
      if (name.size() < 2 || name[0] != 'f') return false;
      const size_t cut = name.find('\\');
      const int number = std::atoi(name.c_str() + 1);
      return number < folders && (cut == std::string::npos || name.ends_with(".htm"));
    });
    EXPECT_TRUE(unexpected.empty()) << ::testing::PrintToString(unexpected);
    EXPECT_EQ(ListTree(folder).size(), static_cast<size_t>(entries + folders));
  }
  for (const int i : {0, 1, entries / 2, entries - 1})
    EXPECT_EQ(ReadWholeFile(folder + "\\" + PageName(i, folders)), PageData(i)) << i;

  // An ".opf" main file with no viewer registered: the launcher route ends at once and the
  // launcher itself removes the book folder, which is what the removal figure measures. Whether
  // every entry was right was checked above, on the run whose main file is missing, so that the
  // folder stayed for inspection.
  double removeSeconds = -1;
  if (!ViewerRegistered()) {
    // The same book with the ".opf" main file among its entries: extracted over the kept
    // folder, then removed by the launcher.
    book.mainFile = "book.opf";
    book.entries.push_back({book.mainFile, ToBytes("<package/>")});
    WriteWholeFile(exe, book.Build());
    const ULONGLONG start = GetTickCount64();
    const RunOutcome removed = FollowToEnd(Process::Start(exe), kBound);
    removeSeconds = Seconds(start);
    EXPECT_EQ(removed.exitCode, 0u) << removed.Describe();
    EXPECT_FALSE(FolderExists(folder));
  }
  RemoveTree(folder);
  std::cout << "[ figures  ] " << entries << " entries in " << folders << " folders: extracted in "
            << extractSeconds << " s; extracted again and removed in " << removeSeconds << " s\n";
}

// Writes a book of one entry whose data is zeros except for a few marks; the zeros are left
// as a hole in the file where the file system allows it, yet read as data by the launcher.
struct BigBook {
  std::string id = NewBookId();
  int32_t dataLength = 0;
  int64_t dataOffset = 0;
  std::vector<std::pair<int64_t, char>> marks;
};

void WriteAt(HANDLE file, int64_t position, const void* bytes, DWORD count) {
  LARGE_INTEGER to{};
  to.QuadPart = position;
  DWORD written = 0;
  if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN) ||
      !WriteFile(file, bytes, count, &written, nullptr) || written != count)
    throw std::runtime_error("cannot write the big book at " + std::to_string(position));
}

BigBook WriteBigBook(const std::string& exe, const Bytes& launcher, const std::string& mainFile) {
  BigBook big;
  const std::string name = "big.bin";
  const int64_t prefix = static_cast<int64_t>(launcher.size());
  const int64_t tail = book::kHeaderSize + book::kHeaderSizeField + book::kTrailerSize;
  // The whole file ends exactly at the largest size a signed 32-bit position can describe.
  const int64_t fileSize = INT32_MAX;
  big.dataOffset = prefix + 4 + 4 + static_cast<int64_t>(name.size()) + 4;
  big.dataLength = static_cast<int32_t>(fileSize - tail - big.dataOffset);
  big.marks = {{0, 'A'}, {big.dataLength / 2, 'M'}, {big.dataLength - 1, 'Z'}};

  TKernelHandle file(CreateFileA(exe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + exe);
  DWORD ignored = 0;
  DeviceIoControl(file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  Bytes head = launcher;
  auto word = [&head](int32_t value) {
    unsigned char bytes[4];
    book::StoreInt32(bytes, value);
    head.insert(head.end(), bytes, bytes + 4);
  };
  word(1);
  word(static_cast<int32_t>(name.size()));
  head.insert(head.end(), name.begin(), name.end());
  word(big.dataLength);
  WriteAt(file.Get(), 0, head.data(), static_cast<DWORD>(head.size()));
  for (const auto& [at, mark] : big.marks) WriteAt(file.Get(), big.dataOffset + at, &mark, 1);

  Bytes end(static_cast<size_t>(tail), 0);
  book::TBookHeader header{};
  header.BuilderMark = book::kBuilderMark;
  std::memcpy(header.BookId, big.id.data(), big.id.size());
  header.EntryCount = 1;
  header.TableOffset = static_cast<int32_t>(prefix);
  header.TableEnd = static_cast<int32_t>(big.dataOffset + big.dataLength);
  std::memcpy(header.MainFileName, mainFile.data(), mainFile.size());
  std::memcpy(end.data(), &header, sizeof header);
  book::StoreInt32(end.data() + book::kHeaderSize, book::kHeaderSize);
  for (int i = 0; i < book::kTrailerWordCount; ++i)
    book::StoreInt32(end.data() + book::kHeaderSize + 4 + 4 * i, book::kTrailerWord);
  WriteAt(file.Get(), fileSize - tail, end.data(), static_cast<DWORD>(end.size()));
  return big;
}

TEST(Scale, EntryJustUnderTwoGigabytesExtractsExactly) {
  ScratchFolder scratch;
  ULARGE_INTEGER freeBytes{};
  ASSERT_TRUE(GetDiskFreeSpaceExA(CommonAppDataFolder().c_str(), &freeBytes, nullptr, nullptr));
  if (freeBytes.QuadPart < (5ull << 30))
    GTEST_SKIP() << "needs about 5 GiB free, " << (freeBytes.QuadPart >> 20) << " MiB free";

  const std::string exe = scratch.Path() + "\\Big.exe";
  const ULONGLONG writeStart = GetTickCount64();
  const BigBook big = WriteBigBook(exe, ReadWholeFile(LauncherPath()), "absent.opf");
  const double writeSeconds = Seconds(writeStart);

  const ULONGLONG start = GetTickCount64();
  const RunOutcome run = FollowToEnd(Process::Start(exe), kBound);
  const double extractSeconds = Seconds(start);
  const std::string folder = BookFolder(big.id);
  EXPECT_EQ(run.exitCode, 0u) << run.Describe();
  const std::string target = folder + "\\big.bin";
  TKernelHandle file(CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE) << target;
  LARGE_INTEGER size{};
  GetFileSizeEx(file.Get(), &size);
  EXPECT_EQ(size.QuadPart, big.dataLength);
  for (const auto& [at, mark] : big.marks) {
    LARGE_INTEGER to{};
    to.QuadPart = at;
    char seen[2] = {};
    DWORD read = 0;
    SetFilePointerEx(file.Get(), to, nullptr, FILE_BEGIN);
    ReadFile(file.Get(), seen, at + 1 < big.dataLength ? 2 : 1, &read, nullptr);
    EXPECT_EQ(seen[0], mark) << "at " << at;
    if (read == 2) {
      EXPECT_EQ(seen[1], 0) << "after " << at;
    }
  }
  file.Close();
  const ULONGLONG removeStart = GetTickCount64();
  RemoveTree(folder);
  std::cout << "[ figures  ] one entry of " << big.dataLength << " bytes (file ends at "
            << INT32_MAX << "): book written in " << writeSeconds << " s, extracted in "
            << extractSeconds << " s, removed in " << Seconds(removeStart) << " s\n";
}

}  // namespace
}  // namespace e2e
