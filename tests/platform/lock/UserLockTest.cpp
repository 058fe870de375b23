// The user lock against a mutex that somebody else made first. Only another account, or a
// launcher at another integrity level, can make a mutex whose access list keeps this process
// out, and this system does not check access lists when a mutex is opened: the lock's calls to
// the system's named mutexes are replaced to give the refusal, with real mutexes of the owner
// each case names behind the handle that reads the owner.
#include "platform/lock/UserLock.h"

#include <sddl.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/base/Handles.h"
#include "platform/files/Security.h"
#include "tests/support/win/BookLockName.h"

namespace {

const std::string kOtherAccount = "S-1-5-21-1111-2222-3333-1001";

// An unnamed mutex owned by `owner` (text form) that gives only its owner any right; none when
// the system refuses the owner.
TKernelHandle MutexOwnedBy(const std::string& owner) {
  const std::string text = "O:" + owner + "D:P(A;;GA;;;" + owner + ")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ::ConvertStringSecurityDescriptorToSecurityDescriptorA(text.c_str(), SDDL_REVISION_1, &descriptor,
                                                         nullptr);
  const TLocalMemory held(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  return TKernelHandle(::CreateMutexA(&attributes, FALSE, nullptr));
}

// A mutex made by `owner` that keeps everybody else from using it: the system refuses to
// create or open it for this process, and lets it read the mutex's security only when
// `readable`. No owner at all: it is gone by the time its owner is looked for.
class TSquattedLock : public TUserLock {
 public:
  TSquattedLock(std::string owner, bool readable) : FOwner(std::move(owner)), FReadable(readable) {}

 protected:
  HANDLE CreateNamedMutex(SECURITY_ATTRIBUTES*, const char*) override {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HANDLE OpenNamedMutexToRead(const char*) override {
    if (FOwner.empty() || !FReadable) {
      ::SetLastError(FOwner.empty() ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
      return nullptr;
    }
    return MutexOwnedBy(FOwner).Release();
  }

 private:
  std::string FOwner;
  bool FReadable;
};

class UserLockTest : public ::testing::Test {
 protected:
  const std::string FName =
      "Global\\PagorinQuivo.Test.UserLock." + std::to_string(::GetCurrentProcessId());
  TWindowHandle FWindow{::CreateWindowExA(0, "STATIC", "lock holder", 0, 0, 0, 10, 10, nullptr,
                                          nullptr, nullptr, nullptr)};
  TPrivateFolderSecurity FUser;

  bool Marked() const { return ::GetPropA(FWindow.Get(), FName.c_str()) != nullptr; }
};

TEST_F(UserLockTest, AMutexThatKeepsTheUserOutIsJudgedByItsOwner) {
  struct Case {
    const char* what;
    std::string owner;  // empty: gone before its owner is read
    bool readable;      // its security may be read
    bool goesAhead;     // Acquire's answer: held by nobody the user need wait for
  };
  const Case cases[] = {
      {"the user's own, from a launcher at another level", testsupport::CurrentUserSid(), true,
       false},
      {"the Administrators group's, an elevated launcher's", "S-1-5-32-544", true, false},
      {"SYSTEM's", "S-1-5-18", true, false},
      {"another account's", kOtherAccount, true, true},
      {"one whose security may not be read, which none of the user's launchers makes",
       kOtherAccount, false, true},
      {"gone before its owner is read", "", false, true},
  };
  ASSERT_NE(FWindow.Get(), nullptr);
  std::string unsupported;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.readable && testsupport::MutexOwner(MutexOwnedBy(c.owner).Get()) != c.owner) {
      unsupported += " " + c.owner;
      continue;
    }
    TSquattedLock lock(c.owner, c.readable);
    EXPECT_EQ(lock.Acquire(FName.c_str(), FWindow.Get(), FUser), c.goesAhead);
    EXPECT_FALSE(Marked()) << "nothing is held either way";
  }
  if (!unsupported.empty()) {
    GTEST_SKIP() << "this system does not let a process give a mutex the owners" << unsupported;
  }
}

// The same lock on the real system: a free name is taken and marked; a name that another
// kind of object holds says nothing about a holder, and keeps nobody out.
TEST_F(UserLockTest, OnTheSystemAFreeNameIsTakenAndAnotherObjectsNameIgnored) {
  ASSERT_NE(FWindow.Get(), nullptr);
  {
    TUserLock lock;
    EXPECT_TRUE(lock.Acquire(FName.c_str(), FWindow.Get(), FUser));
    EXPECT_TRUE(Marked());
    EXPECT_FALSE(testsupport::FreeForAnotherThread(FName));
  }
  EXPECT_FALSE(Marked());
  EXPECT_TRUE(testsupport::FreeForAnotherThread(FName));

  TKernelHandle event(::CreateEventA(nullptr, TRUE, FALSE, FName.c_str()));
  ASSERT_TRUE(event.Valid());
  TUserLock lock;
  EXPECT_TRUE(lock.Acquire(FName.c_str(), FWindow.Get(), FUser));
  EXPECT_FALSE(Marked());
}

}  // namespace
