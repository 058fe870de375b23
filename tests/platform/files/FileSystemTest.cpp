// Paths, folders, attributes, directory search with attribute masks and the current directory.
#include "platform/files/FileSystem.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "tests/support/RaisesError.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/win/TestFiles.h"

namespace {

// --- Path parts ---------------------------------------------------------------------------

struct PathCase {
  const char* path;
  const char* expected;
  // The code page decides which bytes start a two-byte character, and so whether a 0x5C byte is a
  // separator or the second half of a character.
  UINT codePage;
};

// 0x95 0x5C is one Shift-JIS character whose second byte is the "\" code.
const PathCase kFileDirCases[] = {
    {"C:\\books\\index.html", "C:\\books", 1252},
    {"C:\\index.html", "C:\\", 1252},
    {"C:index.html", "C:", 1252},
    {"index.html", "", 1252},
    {"", "", 1252},
    {"\\index.html", "\\", 1252},
    {"C:\\books\\", "C:\\books", 1252},
    {"C:\\books\\\\index.html", "C:\\books\\\\", 1252},
    {"\\\\server\\share", "\\\\server", 1252},
    {"C:\\books/pages/p1.html", "C:\\", 1252},
    {"C:\\dir\\\x95\x5C.txt", "C:\\dir", 932},
    {"C:\\dir\\\x95\x5C.txt", "C:\\dir\\\x95", 1252},
    {"C:\\\x95\x5C\\a.txt", "C:\\\x95\x5C", 932},
};

// The path is cut at its last backslash or colon; a forward slash does not count, so
// "C:\books/pages/p1.html" gives "C:\". A single backslash at the cut is dropped, but it stays
// when it is the whole result, follows a colon or follows another backslash. With code page 932
// the 0x5C in "C:\dir\", 0x95, 0x5C, ".txt" is skipped and the result is "C:\dir"; with 1252 it is
// the last separator, and 0x95 stays in the folder.
TEST(ExtractFileDirTest, FolderPartOfPaths) {
  for (const PathCase& c : kFileDirCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFileDir(c.path, c.codePage), c.expected);
  }
}

// The last dot, backslash or colon decides, and there is an extension only when it is a dot.
// "C:\books.d\index" and "a.b:c" therefore have none, and "archive.tar.gz" has only ".gz". In the
// last row the 0x5C belongs to a character, so it does not hide the dot before it.
const PathCase kFileExtCases[] = {
    {"C:\\books\\index.html", ".html", 1252},
    {"C:\\books\\BOOK.OPF", ".OPF", 1252},
    {"C:\\books.d\\index", "", 1252},
    {"C:\\books\\archive.tar.gz", ".gz", 1252},
    {"C:\\books\\trailing.", ".", 1252},
    {"C:.opf", ".opf", 1252},
    {"a.b:c", "", 1252},
    {"", "", 1252},
    {"C:\\a.b\\\x95\x5C", "", 932},
    {"C:\\a\\b.\x95\x5C", ".\x95\x5C", 932},
};

TEST(ExtractFileExtTest, ExtensionOfPaths) {
  for (const PathCase& c : kFileExtCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFileExt(c.path, c.codePage), c.expected);
  }
}

TEST(SameTextTest, ComparesWholeTextsIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Besides case, the pairs differ by a trailing space or a missing last letter: neither trimming
  // nor a match of the beginning is enough.
  const Case cases[] = {{".opf", ".OPF", true}, {".Opf", ".opF", true}, {".opf", ".opf ", false},
                        {".opf", ".op", false}, {"", "", true},         {".opf", ".html", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    EXPECT_EQ(SameText(c.a, c.b), c.same);
  }
}

// --- Files and folders --------------------------------------------------------------------

TEST(PathTestsTest, FileAndFolderTests) {
  testsupport::ScratchFolder temp("pathtests");
  testsupport::WriteFileText(temp / "file.txt", "x");
  ::CreateDirectoryA((temp / "folder").string().c_str(), nullptr);

  EXPECT_TRUE(FileExists(temp / "file.txt"));
  // Each test answers for its own kind only: a folder is not an existing file, and a file is not
  // an existing directory.
  EXPECT_FALSE(FileExists(temp / "folder"));
  EXPECT_FALSE(FileExists(temp / "missing.txt"));
  EXPECT_FALSE(FileExists(""));

  EXPECT_TRUE(DirectoryExists(temp / "folder"));
  EXPECT_FALSE(DirectoryExists(temp / "file.txt"));
  EXPECT_FALSE(DirectoryExists(temp / "missing"));
}

TEST(FolderOperationsTest, CreateRemoveDeleteAndAttributes) {
  testsupport::ScratchFolder temp("folderops");
  // The steps build on each other: the folder made here holds the file used below, and it can be
  // removed only once that file is gone.
  TFileSystem& fs = DefaultFileSystem();
  EXPECT_TRUE(fs.CreateDir(temp / "one"));
  EXPECT_FALSE(fs.CreateDir(temp / "one")) << "exists already";
  EXPECT_FALSE(fs.CreateDir(temp / "a\\b")) << "one level only";

  testsupport::WriteFileText(temp / "one\\f.txt", "x");
  EXPECT_FALSE(fs.RemoveDir(temp / "one")) << "not empty";
  const std::string file = temp / "one\\f.txt";
  // The read-only attribute is what blocks the deletion. Setting FILE_ATTRIBUTE_NORMAL clears it,
  // after which the same call succeeds.
  EXPECT_TRUE(fs.SetAttributes(file, FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(fs.GetAttributes(file) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(fs.RemoveFile(file)) << "read-only";
  EXPECT_TRUE(fs.SetAttributes(file, FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(fs.RemoveFile(file));
  // Deleting a file that is already gone reports false and does not raise.
  EXPECT_FALSE(fs.RemoveFile(file));
  EXPECT_TRUE(fs.RemoveDir(temp / "one"));
  EXPECT_EQ(fs.GetAttributes(temp / "one"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(fs.SetAttributes(temp / "one", FILE_ATTRIBUTE_NORMAL));
}

// Records folder creation so that the order of the levels shows.
class RecordingFileSystem : public TWin32FileSystem {
 public:
  bool CreateDir(const std::string& path) override {
    // The path is noted before the real call, so an attempt that fails is recorded too. The folder
    // is still created, because the deeper levels need it.
    created.push_back(path);
    return TWin32FileSystem::CreateDir(path);
  }
  std::vector<std::string> created;
};

TEST(ForceDirectoriesTest, CreatesMissingLevelsFromTheTopDown) {
  testsupport::ScratchFolder temp("force");
  RecordingFileSystem fs;
  EXPECT_TRUE(ForceDirectories(temp / "a\\b\\c", fs));
  // The comparison covers order as well as content: a parent has to exist before its child, since
  // CreateDir makes one level only.
  EXPECT_EQ(fs.created, (std::vector<std::string>{temp / "a", temp / "a\\b", temp / "a\\b\\c"}));
  EXPECT_TRUE(DirectoryExists(temp / "a\\b\\c"));

  // The list is emptied so that it shows only what the next call does. "a\b" exists by now, so
  // just "d" is created, and its path is recorded without the trailing backslash.
  fs.created.clear();
  EXPECT_TRUE(ForceDirectories(temp / "a\\b\\d\\", fs)) << "a trailing backslash is ignored";
  EXPECT_EQ(fs.created, std::vector<std::string>{temp / "a\\b\\d"});

  fs.created.clear();
  EXPECT_TRUE(ForceDirectories(temp / "a\\b", fs));
  EXPECT_TRUE(fs.created.empty()) << "existing folders are left alone";
}

TEST(ForceDirectoriesTest, AFileInTheWayFails) {
  testsupport::ScratchFolder temp("forcefile");
  testsupport::WriteFileText(temp / "blocker", "x");
  // A file where a folder is needed gives false, unlike the empty path, which raises.
  EXPECT_FALSE(ForceDirectories(temp / "blocker\\inner"));
  EXPECT_FALSE(DirectoryExists(temp / "blocker\\inner"));
}

TEST(ForceDirectoriesTest, AnEmptyPathRaises) {
  EXPECT_TRUE(testsupport::RaisesError<Exception>([] { ForceDirectories(""); },
                                                  [](const Exception& error) {
                                                    // RaisesError is given the type Exception here, so
                                                    // the class name is compared as well to pin down the
                                                    // exact class.
                                                    EXPECT_STREQ(error.ClassName(), "Exception");
                                                    return "Unable to create directory";
                                                  }));
}

// --- Directory search ---------------------------------------------------------------------

// A file system whose listing returns made-up entries, for the attributes Wine cannot give
// real files (volume labels) and for a listing that fails halfway.
class ListingFileSystem : public TWin32FileSystem {
 public:
  struct Entry {
    std::string name;
    DWORD attributes;
  };
  std::vector<Entry> entries;
  // The default lies beyond any index, so such a listing ends only where the entries do.
  size_t failAt = SIZE_MAX;  // the listing fails instead of giving this entry

  class Listing : public TDirectoryListing {
   public:
    explicit Listing(const ListingFileSystem& owner) : FOwner(owner) {}
    // List has already delivered entry 0, so the index is raised before use and the first Next
    // gives entry 1.
    bool Next(WIN32_FIND_DATAA& data) override { return FOwner.Fill(++FIndex, data); }
    // Counting in the destructor shows whether a search released its listing. The owner is held as
    // const, hence the cast; it must outlive the listing.
    ~Listing() override { ++const_cast<ListingFileSystem&>(FOwner).closed; }

   private:
    const ListingFileSystem& FOwner;
    size_t FIndex = 0;
  };

  std::unique_ptr<TDirectoryListing> List(const std::string&, WIN32_FIND_DATAA& data) override {
    // Without a first entry no listing is made, so closed does not count such a search. The
    // pattern is ignored: the entries come back whatever is asked for.
    if (!Fill(0, data)) return nullptr;
    return std::make_unique<Listing>(*this);
  }

  bool Fill(size_t index, WIN32_FIND_DATAA& data) const {
    // The end of the entries and the staged failure both answer false, so the search cannot tell
    // one from the other.
    if (index >= entries.size() || index >= failAt) return false;
    // Clearing the record also ends the name: string::copy writes no terminating zero, and the
    // limit of MAX_PATH - 1 leaves the last byte as one.
    data = {};
    data.dwFileAttributes = entries[index].attributes;
    entries[index].name.copy(data.cFileName, MAX_PATH - 1);
    return true;
  }
  int closed = 0;
};

std::vector<std::string> Search(const std::string& pattern, DWORD mask, TFileSystem& fs) {
  std::vector<std::string> names;
  TFileSearch search(pattern, mask, fs);
  // The constructor already looks for the first match, so Found is asked before FindNext. The
  // search is local, and its listing is closed by the time the names are returned.
  for (bool found = search.Found(); found; found = search.FindNext()) {
    names.push_back(search.Rec().Name);
  }
  return names;
}

TEST(FileSearchTest, AnEntryIsListedOnlyWhenTheMaskHoldsEverySpecialAttributeItCarries) {
  ListingFileSystem fs;
  fs.entries = {
      {"plain", FILE_ATTRIBUTE_ARCHIVE},
      {"readonly", FILE_ATTRIBUTE_READONLY},
      {"hidden", FILE_ATTRIBUTE_HIDDEN},
      {"system", FILE_ATTRIBUTE_SYSTEM},
      {"label", 0x08},
      {"folder", FILE_ATTRIBUTE_DIRECTORY},
      {"hiddenfolder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
      {"hiddensystem", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
      {"link", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
  };
  struct Case {
    DWORD mask;
    std::vector<std::string> expected;
  };
  // Hidden, system, volume label and directory are the attributes that can keep an entry out;
  // read-only, archive and reparse point never do. "hiddenfolder" carries two of them, so
  // faDirectory alone leaves it out and faDirectory | faHidden lists it. "link" needs only
  // faDirectory, and "readonly" appears even with mask 0. The names are expected in listing order.
  const Case cases[] = {
      {0, {"plain", "readonly"}},
      {faReadOnly | faArchive, {"plain", "readonly"}},
      {faHidden, {"plain", "readonly", "hidden"}},
      {faSysFile, {"plain", "readonly", "system"}},
      {faVolumeID, {"plain", "readonly", "label"}},
      {faDirectory, {"plain", "readonly", "folder", "link"}},
      {faDirectory | faHidden, {"plain", "readonly", "hidden", "folder", "hiddenfolder", "link"}},
      {faHidden | faSysFile, {"plain", "readonly", "hidden", "system", "hiddensystem"}},
      {faAnyFile,
       {"plain", "readonly", "hidden", "system", "label", "folder", "hiddenfolder", "hiddensystem",
        "link"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask);
    EXPECT_EQ(Search("x\\*.*", c.mask, fs), c.expected);
  }
}

TEST(FileSearchTest, TheSearchEndsAtTheFirstFailureAndIsClosed) {
  ListingFileSystem fs;
  fs.entries = {{"a", 0}, {"hidden", FILE_ATTRIBUTE_HIDDEN}, {"b", 0}, {"c", 0}};
  // The listing gives "a" and "hidden", then fails at index 2. The mask drops "hidden", and "b"
  // and "c" are not reached, so "a" is the only result.
  fs.failAt = 2;
  EXPECT_EQ(Search("x\\*.*", 0, fs), std::vector<std::string>{"a"});
  EXPECT_EQ(fs.closed, 1);

  // Now even the first entry fails. Asking such a search for the next entry must stay harmless and
  // return false again.
  fs.failAt = 0;
  TFileSearch nothing("x\\*.*", faAnyFile, fs);
  EXPECT_FALSE(nothing.Found());
  EXPECT_FALSE(nothing.FindNext());

  // The only entry is passed over by the mask, so the search has to run on to the end of the
  // listing and report nothing.
  fs.entries = {{"hidden", FILE_ATTRIBUTE_HIDDEN}};
  fs.failAt = SIZE_MAX;
  EXPECT_TRUE(Search("x\\*.*", 0, fs).empty()) << "nothing matching the mask";
}

// The same rule over real files, for each attribute the file system here can keep.
TEST(FileSearchTest, RealFilesFollowTheMaskRule) {
  testsupport::ScratchFolder temp("search");
  struct Item {
    const char* name;
    DWORD attributes;
    bool folder;
  };
  const Item items[] = {{"plain.txt", FILE_ATTRIBUTE_NORMAL, false},
                        {"readonly.txt", FILE_ATTRIBUTE_READONLY, false},
                        {"hidden.txt", FILE_ATTRIBUTE_HIDDEN, false},
                        {"system.txt", FILE_ATTRIBUTE_SYSTEM, false},
                        {"sub", FILE_ATTRIBUTE_NORMAL, true},
                        {"hiddensub", FILE_ATTRIBUTE_HIDDEN, true}};
  std::vector<std::pair<std::string, DWORD>> made;
  for (const Item& item : items) {
    const std::string path = temp / item.name;
    if (item.folder) {
      ::CreateDirectoryA(path.c_str(), nullptr);
    } else {
      testsupport::WriteFileText(path, "x");
    }
    ::SetFileAttributesA(path.c_str(), item.attributes);
    // The attributes are read back because the file system may not keep what was set, and because
    // folders carry the directory attribute that the table does not mention.
    const DWORD kept = ::GetFileAttributesA(path.c_str());
    const DWORD wanted = item.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if ((kept & wanted) != wanted) {
      std::printf("note: %s cannot keep attributes 0x%lx here; left out\n", item.name, wanted);
      // An item that lost its attribute would be listed under other masks than intended, so it is
      // removed from the disk as well as left out of the expectations.
      testsupport::RemoveTree(path);
      continue;
    }
    made.emplace_back(item.name, kept);
  }

  for (DWORD mask :
       {DWORD{0}, DWORD{faHidden}, DWORD{faSysFile}, DWORD{faDirectory}, DWORD{faAnyFile}}) {
    SCOPED_TRACE(testing::Message() << "mask " << mask);
    std::set<std::string> expected;
    for (const auto& [name, attributes] : made) {
      const DWORD special = attributes & (faHidden | faSysFile | faVolumeID | faDirectory);
      // An entry is expected when the mask covers all its special bits. For "hiddensub" these are
      // hidden and directory: with faDirectory only the directory bit remains after masking, which
      // differs from special, so it is left out.
      if ((special & mask) == special) expected.insert(name);
    }
    // A search in a folder also yields the entries "." and "..". They are directories that the
    // test did not make, so they are added by hand for masks that admit directories.
    if (mask & faDirectory) expected.insert({".", ".."});
    const std::vector<std::string> found = Search(temp / "*.*", mask, DefaultFileSystem());
    // Real folders promise no order, so sets are compared here and not lists.
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
  }
  // A read-only file cannot be deleted, so the attributes are cleared before the scratch folder
  // goes out of scope.
  for (const auto& [name, attributes] : made)
    ::SetFileAttributesA((temp / name).string().c_str(), 0);
}

// --- Current directory --------------------------------------------------------------------

TEST(CurrentDirectoryTest, ChangesAndReadsTheCurrentDirectory) {
  testsupport::ScratchFolder temp("cwd");
  // The current directory belongs to the whole process, so it is saved here and put back before
  // the test ends and the scratch folder goes.
  const std::string before = GetCurrentDir();
  ChDir(temp.Path());
  // The system may report the path in another case than the one given, so case is ignored. The
  // second comparison is exact because its text came from GetCurrentDir itself.
  EXPECT_TRUE(SameText(GetCurrentDir(), temp.Path()));
  ChDir(before);
  EXPECT_EQ(GetCurrentDir(), before);
}

TEST(CurrentDirectoryTest, AFolderThatCannotBeEnteredRaisesTheIoErrorOfItsCode) {
  testsupport::ScratchFolder temp("cwdfail");
  const std::string before = GetCurrentDir();
  testsupport::WriteFileText(temp / "file.txt", "x");
  // Three ways to fail: a missing folder, a missing parent and a name that belongs to a file.
  const std::string targets[] = {temp / "missing", temp / "missing\\deeper", temp / "file.txt"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(testsupport::RaisesError<EInOutError>([&] { ChDir(target); },
                                                      [](const EInOutError& error) {
                                                        EXPECT_NE(error.ErrorCode(), 0);
                                                        // The expected message is built from the code the
                                                        // error carries, so the test ties text and code
                                                        // together without fixing either to one value.
                                                        return IoErrorText(error.ErrorCode());
                                                      }));
    // A failed change must leave the process in the folder where it was.
    EXPECT_EQ(GetCurrentDir(), before);
  }
}

}  // namespace
