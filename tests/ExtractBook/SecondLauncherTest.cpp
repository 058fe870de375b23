// What the extractor does about a second launcher of the same book: the book's lock (another
// holder keeps this extractor out before anything is created; a holder that died does not),
// and a file of the book that another program holds open (kept when it holds the entry's
// bytes, the create error otherwise).
#include <windows.h>
#include <sddl.h>

#include <thread>

#include <gtest/gtest.h>

#include "ExtractBook/ExtractBook.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Handles.h"
#include "platform/forms/Application.h"
#include "tests/ExtractBook/BookFixture.h"
#include "tests/support/RaisesError.h"
#include "tests/support/win/BookLockName.h"

namespace quivo_test {
namespace {

std::string LockName(const std::string& bookId) { return testsupport::BookLockName(bookId); }

// A mutex of that name owned by a thread of its own (a mutex is owned per thread, so this
// thread taking it would not keep the extractor out). The thread lets it go on Release, or
// ends without releasing it, which leaves it abandoned.
// security, when given, is the mutex's descriptor in text form.
class OtherHolder {
 public:
  explicit OtherHolder(const std::string& name, const std::string& security = {})
      : FStop(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    TKernelHandle taken(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!security.empty()) {
      EXPECT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(
          security.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    }
    const TLocalMemory descriptorHolder(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    FThread = std::thread([this, name, signal = taken.Get(), &attributes] {
      TKernelHandle mutex(::CreateMutexA(&attributes, TRUE, name.c_str()));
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
  // The owner the mutex has, in text form; empty when it cannot be read.
  std::string Owner(const std::string& name) const {
    return testsupport::MutexOwner(
        TKernelHandle(::OpenMutexA(READ_CONTROL, FALSE, name.c_str())).Get());
  }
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

using testsupport::FreeForAnotherThread;

using BookLockTest = BookTest;

TEST_F(BookLockTest, AnotherHolderKeepsTheExtractorOutBeforeAnythingIsCreated) {
  struct Case {
    const char* what;
    std::string bookId;
    std::string heldId;
    bool extracts;
  };
  const std::string id = FBook.id;
  const Case cases[] = {
      {"the same id", id, id, false},
      // The book folder's name ignores case, so such ids share the folder and the lock.
      {"the id in capitals", "UP" + id, "up" + id, false},
      {"another id", id, id + "-other", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FBook.id = c.bookId;
    WritePackage();
    OtherHolder holder(LockName(c.heldId));
    ASSERT_TRUE(holder.Owned());
    ProgressWatch watch;
    {
      TExtractBook extractor;
      EXPECT_EQ(extractor.ExtractFrom(PackageFile()), c.extracts);
    }
    EXPECT_EQ(DirectoryExists(BookFolder()), c.extracts);
    EXPECT_EQ(watch.dialog != nullptr, c.extracts) << "the dialog comes only with extraction";
    testsupport::RemoveTree(BookFolder());
  }
}

// The reader's launcher at another elevation level, or in another session, made the lock; what
// keeps this one from opening it is that level's business. Counting it as free would put two
// launchers into one folder, the first to end removing it under the other's window.
TEST_F(BookLockTest, ALockThatExistsButMayNotBeOpenedCountsAsHeld) {
  WritePackage();
  // Only another account may open it: nobody else but the maker's handle may use it.
  OtherHolder holder(LockName(FBook.id), "D:P(A;;GA;;;S-1-5-21-1111-2222-3333-1001)");
  ASSERT_TRUE(holder.Owned());
  if (TKernelHandle(::OpenMutexA(SYNCHRONIZE, FALSE, LockName(FBook.id).c_str()))) {
    GTEST_SKIP() << "this system does not check an object's access list when it is opened";
  }
  ProgressWatch watch;
  {
    TExtractBook extractor;
    EXPECT_FALSE(extractor.ExtractFrom(PackageFile()));
  }
  EXPECT_FALSE(DirectoryExists(BookFolder())) << "nothing created";
  EXPECT_EQ(watch.dialog, nullptr);
}

// Another account cannot keep the reader's book shut by making the lock's name first: the
// reader's own launchers make the lock, so one owned by anybody else is no lock of theirs.
TEST_F(BookLockTest, ALockMadeByAnotherAccountKeepsNobodyOut) {
  WritePackage();
  const std::string other = "S-1-5-21-1111-2222-3333-1001";
  OtherHolder holder(LockName(FBook.id), "O:" + other + "D:(A;;GA;;;WD)");
  ASSERT_TRUE(holder.Owned());
  if (holder.Owner(LockName(FBook.id)) != other) {
    GTEST_SKIP() << "this system does not let a process give an object another owner";
  }
  TExtractBook extractor;
  EXPECT_TRUE(extractor.ExtractFrom(PackageFile()));
  EXPECT_TRUE(DirectoryExists(BookFolder()));
}

TEST_F(BookLockTest, TheLockAndTheWindowMarkLastAsLongAsTheExtractor) {
  WritePackage();
  const std::string name = LockName(FBook.id);
  HWND window = Application().Handle();
  {
    TExtractBook extractor;
    ASSERT_TRUE(extractor.ExtractFrom(PackageFile()));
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
  OtherHolder holder(LockName(FBook.id));
  ASSERT_TRUE(holder.Owned());
  holder.End(false);
  TExtractBook extractor;
  EXPECT_TRUE(extractor.ExtractFrom(PackageFile()));
  EXPECT_FALSE(FreeForAnotherThread(LockName(FBook.id)));
}

// Windows drops a folder name's trailing dots and spaces, so such an id would share the folder
// (and so the lock) of the id without them: the book is refused as damaged before any lock is
// taken, neither under the id as written nor under the one Windows would make of it.
TEST_F(BookLockTest, ARefusedHeaderTakesNoLock) {
  struct Case {
    const char* what;
    std::string bookId;
    std::string cutId;  // the id as Windows would read it as a folder name
  };
  const std::string id = FBook.id;
  const Case cases[] = {
      {"an id of dots", "..", ""},
      {"the id with a trailing dot", id + ".", id},
      {"the id with trailing dots and spaces", id + ". .  ", id},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FBook.id = c.bookId;
    WritePackage();
    TExtractBook extractor;
    EXPECT_THROW(extractor.ExtractFrom(PackageFile()), EBookDamaged);
    EXPECT_TRUE(FreeForAnotherThread(LockName(c.bookId)));
    EXPECT_TRUE(FreeForAnotherThread(LockName(c.cutId)));
  }
}

// ---- a file held open by another program ---------------------------------------------------

Bytes Pattern(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 31 + i / 251);
  return bytes;
}

struct InUseCase {
  const char* what;
  size_t size;                         // of the entry
  std::function<void(Bytes&)> change;  // turns the entry's bytes into the file's; none: same
  DWORD holderSharing;                 // how the holder shares the file it keeps open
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
  FBook.entries = {{"before.txt", ToBytes("before")},
                   {"bin\\program.exe", data},
                   {"after.txt", ToBytes("after")}};
  WritePackage();
  Bytes existing = data;
  if (c.change) c.change(existing);
  ForceDirectories(Target("bin"));
  testsupport::WriteFileText(Target("bin\\program.exe"), Text(existing));
  TKernelHandle holder(::CreateFileA(Target("bin\\program.exe").c_str(), GENERIC_READ,
                                     c.holderSharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                     nullptr));
  ASSERT_NE(holder.Get(), INVALID_HANDLE_VALUE);

  TExtractBook extractor;
  if (c.kept) {
    EXPECT_TRUE(extractor.ExtractFrom(PackageFile()));
    // The package was read past the kept entry's data: the next entry is whole.
    EXPECT_EQ(testsupport::ReadFileText(Target("after.txt")), "after");
  } else {
    EXPECT_TRUE(testsupport::RaisesError<EFCreateError>(
        [&] { extractor.ExtractFrom(PackageFile()); },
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

// A package that ends inside the data of an entry whose file is in use: the book is damaged
// before anything is compared, though the file in use holds all the package has.
TEST_F(BookTest, AFileInUseAndDataCutShortAreADamagedBook) {
  FBook.entries = {{"program.exe", Pattern(5000)}};
  Bytes bytes = FBook.Build();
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
  TKernelHandle holder(::CreateFileA(Target("program.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(holder.Get(), INVALID_HANDLE_VALUE);
  TExtractBook extractor;
  EXPECT_THROW(extractor.ExtractFrom(PackageFile()), EBookDamaged);
}

}  // namespace
}  // namespace quivo_test
