// The book folder belongs to the reader: it is created with an access list that keeps every
// other account out, and a folder found there already is used only when it is kept as closed.
// Wine keeps no access lists (a folder's security reads back as defaults made from its Unix
// mode), so a file system whose security view of the book folder the test chooses stands in;
// one test looks at a real folder and is skipped where the system does not keep what it is given.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "platform/base/Handles.h"
#include "tests/ExtractBook/BookFixture.h"
#include "tests/support/RaisesError.h"

namespace quivo_test {
namespace {

std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(sid, &text)) return "<unreadable sid>";
  const TLocalMemory held(text);
  return text;
}

// The account the tests run as, read here rather than through the code under test.
std::string CurrentUser() {
  TKernelHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return "<no token>";
  alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD length = 0;
  const bool read = ::GetTokenInformation(token.Get(), TokenUser, buffer, sizeof buffer, &length);
  return read ? SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : "<no user>";
}

TSecurityDescriptorPtr FromText(const std::string& text) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(text.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    ADD_FAILURE() << "not a descriptor: " << text;
  }
  return TSecurityDescriptorPtr(descriptor);
}

// Each access list entry as "type flags mask account", and "protected" first when the list is;
// "no list" when the descriptor has none. Independent of how the system writes descriptors as
// text, so an exact comparison means the same on Wine and on Windows.
std::vector<std::string> Entries(PSECURITY_DESCRIPTOR descriptor) {
  std::vector<std::string> entries;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  ::GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
  if (!present || !list) return {"no list"};
  if (control & SE_DACL_PROTECTED) entries.push_back("protected");
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    ::GetAce(list, i, &entry);
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    char text[64];
    std::snprintf(text, sizeof text, "%u 0x%x 0x%lx ", ace->Header.AceType, ace->Header.AceFlags,
                  ace->Mask);
    entries.push_back(text + SidText(&ace->SidStart));
  }
  return entries;
}

std::vector<std::string> PrivateEntries(const std::string& user, BYTE flags) {
  std::vector<std::string> entries;
  for (const std::string& sid : {user, std::string("S-1-5-18"), std::string("S-1-5-32-544")}) {
    char text[64];
    std::snprintf(text, sizeof text, "0 0x%x 0x1f01ff ", flags);
    entries.push_back(text + sid);
  }
  return entries;
}

// What the system itself keeps for a path, read past any stand-in.
TSecurityDescriptorPtr ReadFolderSecurity(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = ::GetNamedSecurityInfoA(
      path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
      nullptr, nullptr, nullptr, &descriptor);
  return TSecurityDescriptorPtr(error == ERROR_SUCCESS ? descriptor : nullptr);
}

bool SamePath(const std::string& a, const std::string& b) {
  return ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
         CSTR_EQUAL;
}

// The real file system, except that the book folder's security (and that of the first few
// folders beside it, <id>.1 ...) reads as the test sets it, and that someone may make the book
// folder just before the extractor does. What the extractor asks and changes is recorded.
class SecurityFileSystem : public TWin32FileSystem {
 public:
  explicit SecurityFileSystem(std::string folder) : FFolder(std::move(folder)) {}

  // Descriptor text of the book folder's owner and access list; "" reads as unreadable.
  std::string security;
  // How many of the folders beside the book folder, from <id>.1 on, read so too.
  int besideAlike = 0;
  // Turns the entry that holds the foreign account into a conditional allow entry.
  bool conditional = false;
  // Someone else makes the book folder right before the extractor's creation of it.
  bool madeFirst = false;

  int securityReads = 0;
  std::vector<std::string> securedCreations;
  std::vector<std::string> securedAs;  // the entries of the last secured creation
  std::vector<std::string> changes;    // every folder made or removed, file deleted, attribute set

  TSecurityDescriptorPtr GetSecurity(HANDLE held, const std::string& path) override {
    if (!Chosen(path)) return TWin32FileSystem::GetSecurity(held, path);
    ++securityReads;
    if (security.empty()) return {};
    TSecurityDescriptorPtr descriptor = FromText(security);
    if (conditional) MakeConditional(descriptor.Get());
    return descriptor;
  }
  bool CreateSecuredDir(const std::string& path, PSECURITY_DESCRIPTOR descriptor) override {
    securedCreations.push_back(path);
    changes.push_back(path);
    securedAs = Entries(descriptor);
    if (madeFirst && SamePath(path, FFolder)) {
      TWin32FileSystem::CreateDir(path);
      ::SetLastError(ERROR_ALREADY_EXISTS);
      return false;
    }
    return TWin32FileSystem::CreateSecuredDir(path, descriptor);
  }
  bool CreateDir(const std::string& path) override {
    changes.push_back(path);
    return TWin32FileSystem::CreateDir(path);
  }
  bool RemoveDir(const std::string& path) override {
    changes.push_back(path);
    return TWin32FileSystem::RemoveDir(path);
  }
  bool RemoveFile(const std::string& path) override {
    changes.push_back(path);
    return TWin32FileSystem::RemoveFile(path);
  }
  bool SetAttributes(const std::string& path, DWORD attributes) override {
    changes.push_back(path);
    return TWin32FileSystem::SetAttributes(path, attributes);
  }

 private:
  bool Chosen(const std::string& path) const {
    if (SamePath(path, FFolder)) return true;
    for (int choice = 1; choice <= besideAlike; ++choice)
      if (SamePath(path, FFolder + "." + std::to_string(choice))) return true;
    return false;
  }
  // The last entry is the one a row adds for the foreign account.
  static void MakeConditional(PSECURITY_DESCRIPTOR descriptor) {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
    void* entry = nullptr;
    ASSERT_TRUE(list && ::GetAce(list, list->AceCount - 1, &entry));
    static_cast<ACE_HEADER*>(entry)->AceType = ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
  }

  std::string FFolder;
};

class BookFolderSecurityTest : public BookTest {
 protected:
  BookFolderSecurityTest() : FUser(CurrentUser()), FFileSystem(BookFolder()) {
    FBook.entries = {{"index.html", ToBytes("<html>book</html>")},
                     {"pages\\p1.html", ToBytes("<p>one</p>")}};
    WritePackage();
  }

  // A book folder as an earlier run, or somebody else, left it: one file of its own.
  void MakeFoundFolder() {
    testsupport::RemoveTree(BookFolder());
    ForceDirectories(BookFolder());
    testsupport::WriteFileText(Target("keep.txt"), "theirs");
  }

  // The folder of the reader's own beside the book folder: <id>.1 ...
  std::string Beside(int choice) const { return BookFolder() + "." + std::to_string(choice); }

  // The extraction left the found folder alone and wrote the book into the reader's own
  // folder beside it.
  void ExpectOwnFolderBeside(TExtractBook& extractor, int choice) {
    EXPECT_TRUE(extractor.ExtractFrom(PackageFile()));
    EXPECT_EQ(extractor.BookFolder(), Beside(choice));
    EXPECT_EQ(testsupport::ReadFileText(Beside(choice) + "\\pages\\p1.html"), "<p>one</p>");
    EXPECT_EQ(Listing(BookFolder()), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(testsupport::ReadFileText(Target("keep.txt")), "theirs");
    extractor.RemoveBookFolder();
    EXPECT_FALSE(DirectoryExists(Beside(choice))) << "removed like the book folder";
    EXPECT_TRUE(DirectoryExists(BookFolder())) << "the found folder stays";
  }

  // The extraction refused the folder before showing or writing anything, and left it alone.
  void ExpectRefused(TExtractBook& extractor, const std::string& named) {
    ProgressWatch watch;
    EXPECT_TRUE(testsupport::RaisesError<EFCreateError>(
        [&] { extractor.ExtractFrom(PackageFile()); }, "Cannot create file " + named));
    EXPECT_EQ(watch.rangesSet, 0) << "no progress dialog";
    EXPECT_EQ(Listing(BookFolder()), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(testsupport::ReadFileText(Target("keep.txt")), "theirs");
    for (const std::string& path : FFileSystem.changes) {
      EXPECT_FALSE(SamePath(path.substr(0, BookFolder().size()), BookFolder())) << path;
    }
  }

  // Full control for the three trusted accounts, for files and subfolders too.
  std::string Private() const {
    return "(A;OICI;FA;;;" + FUser + ")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  }

  std::string FUser;
  SecurityFileSystem FFileSystem;
};

TEST_F(BookFolderSecurityTest, AFolderFoundIsUsedOnlyWhenNoOtherAccountCanChangeIt) {
  const std::string other = "S-1-5-21-1111-2222-3333-1001";
  const std::string own = "O:" + FUser + "D:";
  struct Case {
    const char* what;
    std::string security;  // "" : cannot be read
    bool used;
    bool conditional = false;
  };
  const Case cases[] = {
      {"the reader's own, as the launcher makes it", own + "P" + Private(), true},
      {"owned by SYSTEM", "O:SYD:P" + Private(), true},
      {"owned by the Administrators group", "O:BAD:P" + Private(), true},
      {"others may read and list it",
       own + "(A;OICI;FA;;;" + FUser + ")(A;OICI;FA;;;SY)" + "(A;OICI;0x1200a9;;;WD)", true},
      {"others are denied writing", own + "P" + Private() + "(D;OICI;FA;;;BU)", true},
      {"owned by another account", "O:" + other + "D:P" + Private(), false},
      {"another reader's folder", "O:" + other + "D:P(A;OICI;FA;;;" + other + ")(A;OICI;FA;;;SY)",
       false},
      {"others may add files", own + "P" + Private() + "(A;;0x2;;;BU)", false},
      {"others may add folders", own + "P" + Private() + "(A;;0x4;;;BU)", false},
      {"others may delete it", own + "P" + Private() + "(A;;SD;;;AU)", false},
      {"others may delete what it holds", own + "P" + Private() + "(A;;0x40;;;BU)", false},
      {"others may change its attributes", own + "P" + Private() + "(A;;0x100;;;BU)", false},
      {"others may change its rights", own + "P" + Private() + "(A;;WD;;;WD)", false},
      {"others may take it over", own + "P" + Private() + "(A;;WO;;;" + other + ")", false},
      {"the reader's own, with rights given to others since",
       own + "P" + Private() + "(A;OICI;FA;;;BU)", false},
      {"others may write what is made in it", own + "P" + Private() + "(A;OICIIO;GW;;;BU)", false},
      {"what is made in it is its creator's group's", own + "P" + Private() + "(A;OICIIO;GA;;;CG)",
       false},
      {"rights inherited from the common folder, as books were extracted before",
       own + "AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;CO)" +
           "(A;OICIID;0x1200a9;;;BU)(A;CIID;0x6;;;BU)(A;ID;FA;;;" + FUser + ")",
       false},
      {"others may write under a condition", own + "P" + Private() + "(A;;0x2;;;BU)", false, true},
      {"no access list at all", "O:" + FUser, false},
      {"its security cannot be read", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFoundFolder();
    FFileSystem.security = c.security;
    FFileSystem.conditional = c.conditional;
    FFileSystem.changes.clear();
    FFileSystem.securedCreations.clear();
    TExtractBook extractor(FFileSystem);
    if (c.used) {
      EXPECT_TRUE(extractor.ExtractFrom(PackageFile()));
      EXPECT_EQ(testsupport::ReadFileText(Target("pages\\p1.html")), "<p>one</p>");
      EXPECT_EQ(testsupport::ReadFileText(Target("keep.txt")), "theirs") << "reused as before";
      EXPECT_TRUE(FFileSystem.securedCreations.empty()) << "a folder found is not made again";
    } else {
      ExpectOwnFolderBeside(extractor, 1);
      EXPECT_EQ(FFileSystem.securedCreations, std::vector<std::string>{Beside(1)});
    }
  }
}

// The reader's own folder beside a foreign one is the first of <id>.1 to <id>.9 that is absent
// or the reader's: one that is the reader's already is used again, a foreign one is passed by
// (each judged on its held handle like the book folder), and when all ten are foreign the
// book is refused as before, naming the book folder's first entry.
TEST_F(BookFolderSecurityTest, AForeignBookFolderLeavesTheReaderAFolderOfTheirOwnBesideIt) {
  const std::string foreign = "O:S-1-5-21-1111-2222-3333-1001D:P" + Private();
  MakeFoundFolder();
  FFileSystem.security = foreign;
  {
    SCOPED_TRACE("the reader's own <id>.1 from an earlier run");
    ForceDirectories(Beside(1));
    testsupport::WriteFileText(Beside(1) + "\\old.txt", "mine");
    TExtractBook extractor(FFileSystem);
    ASSERT_TRUE(extractor.ExtractFrom(PackageFile()));
    EXPECT_EQ(extractor.BookFolder(), Beside(1));
    EXPECT_EQ(testsupport::ReadFileText(Beside(1) + "\\old.txt"), "mine");
    EXPECT_TRUE(FFileSystem.securedCreations.empty());
    extractor.RemoveBookFolder();
  }
  {
    SCOPED_TRACE("<id>.1 to <id>.3 foreign too");
    FFileSystem.besideAlike = 3;
    for (int choice = 1; choice <= 3; ++choice) ForceDirectories(Beside(choice));
    FFileSystem.securityReads = 0;
    TExtractBook extractor(FFileSystem);
    ExpectOwnFolderBeside(extractor, 4);
    EXPECT_EQ(FFileSystem.securityReads, 4) << "each foreign folder judged once, on its handle";
    for (int choice = 1; choice <= 3; ++choice)
      EXPECT_TRUE(DirectoryExists(Beside(choice))) << "passed by and left";
  }
  {
    SCOPED_TRACE("all ten foreign");
    FFileSystem.besideAlike = kBookFolderChoices - 1;
    for (int choice = 1; choice < kBookFolderChoices; ++choice) ForceDirectories(Beside(choice));
    FFileSystem.changes.clear();
    TExtractBook extractor(FFileSystem);
    ExpectRefused(extractor, Target("index.html"));
    EXPECT_TRUE(extractor.BookFolder().empty()) << "no folder of others to remove";
  }
  for (int choice = 1; choice < kBookFolderChoices; ++choice)
    testsupport::RemoveTree(Beside(choice));
}

TEST_F(BookFolderSecurityTest, TheLauncherMakesTheFolderWithTheReadersAccessListAlone) {
  FBook.entries = {{"index.html", ToBytes("i")}, {"pages\\deeper\\p.html", ToBytes("p")}};
  WritePackage();
  // Wine keeps no access lists: the folder reads as made.
  FFileSystem.security = "O:" + FUser + "D:P" + Private();
  TExtractBook extractor(FFileSystem);
  ASSERT_TRUE(extractor.ExtractFrom(PackageFile()));

  EXPECT_EQ(FFileSystem.securityReads, 1) << "read once, from the held folder";
  EXPECT_EQ(FFileSystem.securedCreations, std::vector<std::string>{BookFolder()})
      << "the shared levels above keep their rights and the subfolders inherit";
  std::vector<std::string> expected =
      PrivateEntries(FUser, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  expected.insert(expected.begin(), "protected");
  EXPECT_EQ(FFileSystem.securedAs, expected);
  EXPECT_NE(
      std::find(FFileSystem.changes.begin(), FFileSystem.changes.end(), Target("pages\\deeper")),
      FFileSystem.changes.end());
  EXPECT_EQ(testsupport::ReadFileText(Target("pages\\deeper\\p.html")), "p");
}

TEST_F(BookFolderSecurityTest, AFolderMadeByOthersJustBeforeTheLauncherIsJudgedAsFound) {
  struct Case {
    const char* what;
    std::string security;
    bool used;
  };
  const Case cases[] = {
      {"by another account", "O:S-1-5-21-1111-2222-3333-1001D:(A;OICI;FA;;;WD)", false},
      {"by the reader's other run", "O:" + FUser + "D:P" + Private(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::RemoveTree(BookFolder());
    FFileSystem.madeFirst = true;
    FFileSystem.security = c.security;
    FFileSystem.securityReads = 0;
    TExtractBook extractor(FFileSystem);
    EXPECT_TRUE(extractor.ExtractFrom(PackageFile()));
    if (c.used) {
      EXPECT_EQ(extractor.BookFolder(), BookFolder());
    } else {
      EXPECT_EQ(extractor.BookFolder(), Beside(1));
      EXPECT_TRUE(Listing(BookFolder()).empty()) << "nothing written into theirs";
    }
    extractor.RemoveBookFolder();
    EXPECT_EQ(FFileSystem.securityReads, 1);
  }
}

// Whoever may delete what lies in the shared levels could put a folder of their own in place of
// the one the launcher has just made, before the launcher opens it: the folder opened is the one
// judged, whoever made it.
TEST_F(BookFolderSecurityTest, AFolderSwappedRightAfterItsCreationIsJudgedAsFound) {
  FFileSystem.security = "O:S-1-5-21-1111-2222-3333-1001D:(A;OICI;FA;;;WD)";
  TExtractBook extractor(FFileSystem);
  ASSERT_TRUE(extractor.ExtractFrom(PackageFile()));
  EXPECT_EQ(FFileSystem.securedCreations, (std::vector<std::string>{BookFolder(), Beside(1)}));
  EXPECT_EQ(FFileSystem.securityReads, 1);
  EXPECT_TRUE(Listing(BookFolder()).empty()) << "nothing written into the swapped folder";
  EXPECT_EQ(extractor.BookFolder(), Beside(1));
  extractor.RemoveBookFolder();
}

TEST_F(BookFolderSecurityTest, ARefusedFolderOfABookWithoutEntriesIsNamedItself) {
  FBook.entries.clear();
  WritePackage();
  MakeFoundFolder();
  FFileSystem.security = "O:S-1-5-21-1111-2222-3333-1001D:P" + Private();
  FFileSystem.besideAlike = kBookFolderChoices - 1;
  for (int choice = 1; choice < kBookFolderChoices; ++choice) ForceDirectories(Beside(choice));
  TExtractBook extractor(FFileSystem);
  ExpectRefused(extractor, BookFolder());
  for (int choice = 1; choice < kBookFolderChoices; ++choice)
    testsupport::RemoveTree(Beside(choice));
}

// Whether this system keeps the access list a folder is created with. Wine does not: it reads
// back defaults made from the folder's Unix mode.
bool KeepsAccessLists(const std::string& folder) {
  const std::string text = "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;WD)";
  const TSecurityDescriptorPtr given = FromText(text);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, given.Get(), FALSE};
  if (!::CreateDirectoryA(folder.c_str(), &attributes)) return false;
  const TSecurityDescriptorPtr read = ReadFolderSecurity(folder);
  const bool kept = read && Entries(read.Get()) == Entries(given.Get());
  ::RemoveDirectoryA(folder.c_str());
  return kept;
}

// On a system that keeps access lists: the folder the launcher makes, what inherits from it,
// the shared level above, and a folder made the ordinary way below the common folder.
TEST_F(BookFolderSecurityTest, RealAccessLists) {
  ForceDirectories(GetBookRootFolder());
  if (!KeepsAccessLists(FTemp / "probe")) {
    GTEST_SKIP() << "this system does not keep the access lists it is given";
  }
  const TSecurityDescriptorPtr rootBefore = ReadFolderSecurity(GetBookRootFolder());
  ASSERT_TRUE(rootBefore);
  TExtractBook extractor;
  ASSERT_TRUE(extractor.ExtractFrom(PackageFile()));

  const TSecurityDescriptorPtr folder = ReadFolderSecurity(BookFolder());
  ASSERT_TRUE(folder);
  std::vector<std::string> expected =
      PrivateEntries(FUser, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  expected.insert(expected.begin(), "protected");
  EXPECT_EQ(Entries(folder.Get()), expected);
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  ::GetSecurityDescriptorOwner(folder.Get(), &owner, &defaulted);
  const std::string ownerText = SidText(owner);
  EXPECT_TRUE(ownerText == FUser || ownerText == "S-1-5-32-544") << ownerText;

  // A file holds exactly the inherited copies; a subfolder also passes them on.
  const TSecurityDescriptorPtr file = ReadFolderSecurity(Target("pages\\p1.html"));
  ASSERT_TRUE(file);
  EXPECT_EQ(Entries(file.Get()), PrivateEntries(FUser, INHERITED_ACE));
  const TSecurityDescriptorPtr sub = ReadFolderSecurity(Target("pages"));
  ASSERT_TRUE(sub);
  EXPECT_EQ(Entries(sub.Get()),
            PrivateEntries(FUser, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERITED_ACE));

  const TSecurityDescriptorPtr rootAfter = ReadFolderSecurity(GetBookRootFolder());
  ASSERT_TRUE(rootAfter);
  EXPECT_EQ(Entries(rootAfter.Get()), Entries(rootBefore.Get())) << "the shared level as it was";

  // A folder made as earlier versions made it inherits the common folder's rights, which let
  // every user add files: it is refused, and a second run over the launcher's own is not.
  ASSERT_TRUE(extractor.ExtractFrom(PackageFile()));
  testsupport::RemoveTree(BookFolder());
  ASSERT_TRUE(::CreateDirectoryA(BookFolder().c_str(), nullptr));
  testsupport::WriteFileText(Target("keep.txt"), "theirs");
  TExtractBook second;
  EXPECT_THROW(second.ExtractFrom(PackageFile()), EFCreateError);
  EXPECT_EQ(Listing(BookFolder()), std::vector<std::string>{"keep.txt"});
}

}  // namespace
}  // namespace quivo_test
