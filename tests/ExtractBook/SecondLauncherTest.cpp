// What the extractor does about a second launcher of the same book: the book's lock (another
// holder keeps this extractor out before anything is created; a holder that died does not),
// and a file of the book that another program holds open (kept when it holds the entry's
// bytes, the create error otherwise).
#include <gtest/gtest.h>

#include <thread>

#include "Application.h"
#include "BookFixture.h"
#include "Exceptions.h"
#include "ExtractBook.h"
#include "Handles.h"
#include "RaisesError.h"

namespace quivo_test {
namespace {

std::string LockName(const std::string& bookId) {
  std::string id = bookId;
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "Local\\PagorinQuivo.Book." + id;
}

// A mutex of that name owned by a thread of its own (a mutex is owned per thread, so this
// thread taking it would not keep the extractor out). The thread lets it go on Release, or
// ends without releasing it, which leaves it abandoned.
class OtherHolder {
 public:
  explicit OtherHolder(const std::string& name) : FStop(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    TKernelHandle taken(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    FThread = std::thread([this, name, signal = taken.Get()] {
      TKernelHandle mutex(::CreateMutexA(nullptr, TRUE, name.c_str()));
      FOwned = mutex && ::GetLastError() != ERROR_ALREADY_EXISTS;
      ::SetEvent(signal);
      ::WaitForSingleObject(FStop.Get(), INFINITE);
      if (FRelease) ::ReleaseMutex(mutex.Get());
    });
    ::WaitForSingleObject(taken.Get(), INFINITE);
  }
  ~OtherHolder() { End(true); }
  OtherHolder(const OtherHolder&) = delete;
  OtherHolder& operator=(const OtherHolder&) = delete;

  bool Owned() const { return FOwned; }
  void End(bool release) {
    if (!FThread.joinable()) return;
    FRelease = release;
    ::SetEvent(FStop.Get());
    FThread.join();
  }

 private:
  TKernelHandle FStop;
  std::thread FThread;
  bool FOwned = false;
  bool FRelease = true;
};

// Whether a thread other than this one could take the mutex now.
bool FreeForAnotherThread(const std::string& name) {
  bool free = false;
  std::thread([&] {
    TKernelHandle mutex(::CreateMutexA(nullptr, FALSE, name.c_str()));
    const DWORD wait = ::WaitForSingleObject(mutex.Get(), 0);
    free = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    if (free) ::ReleaseMutex(mutex.Get());
  }).join();
  return free;
}

using BookLockTest = BookTest;

TEST_F(BookLockTest, AnotherHolderKeepsTheExtractorOutBeforeAnythingIsCreated) {
  struct Case {
    const char* what;
    std::string bookId;
    std::string heldId;
    bool extracts;
  };
  const std::string id = book.id;
  const Case cases[] = {
      {"the same id", id, id, false},
      // The book folder's name ignores case, so such ids share the folder and the lock.
      {"the id in capitals", "UP" + id, "up" + id, false},
      {"another id", id, id + "-other", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    book.id = c.bookId;
    WritePackage();
    OtherHolder holder(LockName(c.heldId));
    ASSERT_TRUE(holder.Owned());
    ProgressWatch watch;
    {
      TExtractBook extractor;
      EXPECT_EQ(extractor.ExtractFrom(packagePath), c.extracts);
    }
    EXPECT_EQ(DirectoryExists(BookFolder()), c.extracts);
    EXPECT_EQ(watch.dialog != nullptr, c.extracts) << "the dialog comes only with extraction";
    testsupport::RemoveTree(BookFolder());
  }
}

TEST_F(BookLockTest, TheLockAndTheWindowMarkLastAsLongAsTheExtractor) {
  WritePackage();
  const std::string name = LockName(book.id);
  HWND window = Application().Handle();
  {
    TExtractBook extractor;
    ASSERT_TRUE(extractor.ExtractFrom(packagePath));
    EXPECT_FALSE(FreeForAnotherThread(name)) << "held after the extraction";
    EXPECT_NE(::GetPropA(window, name.c_str()), nullptr) << "the holder's window is marked";
    extractor.RemoveBookFolder();
    EXPECT_FALSE(FreeForAnotherThread(name)) << "held until the extractor goes";
  }
  EXPECT_TRUE(FreeForAnotherThread(name));
  EXPECT_EQ(::GetPropA(window, name.c_str()), nullptr);
}

TEST_F(BookLockTest, ALockAbandonedByItsHolderIsTakenOver) {
  WritePackage();
  OtherHolder holder(LockName(book.id));
  ASSERT_TRUE(holder.Owned());
  holder.End(false);
  TExtractBook extractor;
  EXPECT_TRUE(extractor.ExtractFrom(packagePath));
  EXPECT_FALSE(FreeForAnotherThread(LockName(book.id)));
}

TEST_F(BookLockTest, ARefusedHeaderTakesNoLock) {
  book.id = "..";
  WritePackage();
  TExtractBook extractor;
  EXPECT_FALSE(extractor.ExtractFrom(packagePath));
  EXPECT_TRUE(FreeForAnotherThread(LockName("..")));
}

// ---- a file held open by another program ---------------------------------------------------

Bytes Pattern(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 31 + i / 251);
  return bytes;
}

struct InUseCase {
  const char* what;
  size_t size;                      // of the entry
  std::function<void(Bytes&)> change;  // turns the entry's bytes into the file's; none: same
  DWORD holderSharing;              // how the holder shares the file it keeps open
  bool kept;
};

Bytes Flip(Bytes bytes, size_t at) {
  bytes[at] ^= 0x01;
  return bytes;
}

// Past the comparison's steps and the copy buffer, so that differences late in the file count.
constexpr size_t kLarge = 100000;

const InUseCase kInUseCases[] = {
    {"same bytes", 300, nullptr, FILE_SHARE_READ, true},
    {"same large file", kLarge, nullptr, FILE_SHARE_READ, true},
    {"same, holder shares everything but writing", kLarge, nullptr,
     FILE_SHARE_READ | FILE_SHARE_DELETE, true},
    {"first byte differs", kLarge, [](Bytes& b) { b = Flip(b, 0); }, FILE_SHARE_READ, false},
    {"last byte differs", kLarge, [](Bytes& b) { b = Flip(b, b.size() - 1); }, FILE_SHARE_READ,
     false},
    {"a byte in the second step differs", kLarge, [](Bytes& b) { b = Flip(b, 3000); },
     FILE_SHARE_READ, false},
    {"one byte shorter", 300, [](Bytes& b) { b.pop_back(); }, FILE_SHARE_READ, false},
    {"one byte longer", 300, [](Bytes& b) { b.push_back(0); }, FILE_SHARE_READ, false},
    {"empty", 300, [](Bytes& b) { b.clear(); }, FILE_SHARE_READ, false},
    {"same bytes, but the holder lets nobody read", 300, nullptr, 0, false},
};

class FileInUseTest : public BookTest, public ::testing::WithParamInterface<InUseCase> {};

TEST_P(FileInUseTest, KeptOnlyWhenItHoldsTheEntrysBytes) {
  const InUseCase& c = GetParam();
  const Bytes data = Pattern(c.size);
  book.entries = {{"before.txt", ToBytes("before")},
                  {"bin\\program.exe", data},
                  {"after.txt", ToBytes("after")}};
  WritePackage();
  Bytes existing = data;
  if (c.change) c.change(existing);
  ForceDirectories(Target("bin"));
  testsupport::WriteFileText(Target("bin\\program.exe"), Text(existing));
  TKernelHandle holder(::CreateFileA(Target("bin\\program.exe").c_str(), GENERIC_READ,
                                     c.holderSharing, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(holder.Get(), INVALID_HANDLE_VALUE);

  TExtractBook extractor;
  if (c.kept) {
    EXPECT_TRUE(extractor.ExtractFrom(packagePath));
    // The package was read past the kept entry's data: the next entry is whole.
    EXPECT_EQ(testsupport::ReadFileText(Target("after.txt")), "after");
  } else {
    EXPECT_TRUE(testsupport::RaisesError<EFCreateError>(
        [&] { extractor.ExtractFrom(packagePath); },
        "Cannot create file " + Target("bin\\program.exe")));
    EXPECT_FALSE(FileExists(Target("after.txt")));
  }
  EXPECT_EQ(testsupport::ReadFileText(Target("before.txt")), "before");
  holder.Close();
  EXPECT_EQ(testsupport::ReadFileText(Target("bin\\program.exe")), Text(existing))
      << "the file in use is never touched";
}

INSTANTIATE_TEST_SUITE_P(Cases, FileInUseTest, ::testing::ValuesIn(kInUseCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// A package that ends inside the data of an entry whose file is in use: the comparison reads
// the package as the copy would, and meets the same read error once all it had matched.
TEST_F(BookTest, AFileInUseAndDataCutShortGiveTheReadError) {
  book.entries = {{"program.exe", Pattern(5000)}};
  Bytes bytes = book.Build();
  const size_t lengthWord = PackageLayout(bytes).entries[0].dataLengthWord;
  const size_t dataStart = lengthWord + 4;
  // The data runs 100 bytes past the end of the file; the file in use holds what the package
  // has from there on, and 100 bytes more.
  const size_t claimed = bytes.size() - dataStart + 100;
  Put32(bytes, lengthWord, static_cast<int32_t>(claimed));
  WritePackage(bytes);
  Bytes existing(bytes.begin() + static_cast<ptrdiff_t>(dataStart), bytes.end());
  existing.resize(claimed);
  ForceDirectories(BookFolder());
  testsupport::WriteFileText(Target("program.exe"), Text(existing));
  TKernelHandle holder(::CreateFileA(Target("program.exe").c_str(), GENERIC_READ,
                                     FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(holder.Get(), INVALID_HANDLE_VALUE);
  TExtractBook extractor;
  EXPECT_THROW(extractor.ExtractFrom(packagePath), EReadError);
}

}  // namespace
}  // namespace quivo_test
