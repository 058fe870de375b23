// The walk of a book folder: the package's names in byte order, links and other non-files left
// out with a warning, the exclusions applied without entering what they leave out, empty files
// dropped with a finding in walk order, and a folder that cannot be listed refusing the book.
#include "tools/bookpack/book/BookScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/bookpack/ExpectedPackage.h"
#include "tests/support/RaisesError.h"
#include "tools/bookpack/io/Refusal.h"

namespace bookpack::testing {
namespace {

using testsupport::RaisesError;
using testsupport::ScratchFolder;

const Exclusions kNone({}, false);

std::vector<std::string> Names(const std::vector<BookFile>& files) {
  std::vector<std::string> out;
  for (const BookFile& f : files) out.push_back(f.name);
  return out;
}

std::vector<std::string> Subjects(const Findings& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) out.push_back(f.subject);
  return out;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// A walk through many files answers a stop at once, not at its end; a caller that never asks to
// stop gets the whole book.
TEST(BookScanTest, AStopAskedDuringTheWalkEndsIt) {
  ScratchFolder scratch("scan-stop");
  const fs::path book = scratch / "book";
  for (int i = 0; i < 1000; ++i)
    WriteText(book / ("d" + std::to_string(i % 10)) / std::to_string(i), "x");
  struct Case {
    int stopAtQuestion;  // 0: never
    bool interrupted;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{3, true}}) {
    int questions = 0;
    const auto shouldStop = [&] { return ++questions == c.stopAtQuestion; };
    if (c.interrupted) {
      EXPECT_THROW(ScanBookFolder(book, kNone, shouldStop), Interrupted);
      EXPECT_EQ(questions, c.stopAtQuestion);
    } else {
      EXPECT_EQ(ScanBookFolder(book, kNone, shouldStop).files.size(), 1000u);
      EXPECT_GE(questions, 3);  // asked along the way, 1,010 entries
    }
  }
}

// "\"-joined, so "a0" comes before "a\b" although "a/b" would come before "a0".
TEST(BookScanTest, NamesThePackageWayInByteOrderWithTheirSizes) {
  ScratchFolder scratch("scan");
  const fs::path book = scratch / "book";
  for (const char* name :
       {"index.html", "a/b.txt", "a0.txt", "Zebra.css", "a-b", "a.txt", "images/art/cover.png"}) {
    WriteText(book / name, std::string(std::strlen(name), 'x'));
  }
  const BookScan scan = ScanBookFolder(book, kNone);
  EXPECT_EQ(Names(scan.files),
            (std::vector<std::string>{"Zebra.css", "a-b", "a.txt", "a0.txt", "a\\b.txt",
                                      "images\\art\\cover.png", "index.html"}));
  for (const BookFile& f : scan.files) {
    EXPECT_EQ(f.size, static_cast<int64_t>(ReadBytes(f.path).size())) << f.name;
    EXPECT_EQ(f.path, OnDisk(book, f.name));
  }
  EXPECT_TRUE(scan.findings.empty());
  EXPECT_TRUE(scan.leftOut.empty());
  EXPECT_TRUE(scan.emptyFiles.empty());
  // The book folder given with a trailing separator names the same files.
  EXPECT_EQ(Names(ScanBookFolder(book.string() + "/", kNone).files), Names(scan.files));
}

// A link to a file, to a folder outside and a dangling one: none is followed, each warned of.
TEST(BookScanTest, LinksAreLeftOutWithAWarningAndNeverFollowed) {
  ScratchFolder scratch("scan");
  const fs::path book = scratch / "book";
  WriteText(book / "index.html", "<p>");
  WriteText(scratch / "outside" / "secret.txt", "secret");
  fs::create_symlink(scratch / "outside" / "secret.txt", book / "secret.txt");
  fs::create_directories(book / "pages");
  fs::create_directory_symlink(scratch / "outside", book / "pages" / "elsewhere");
  fs::create_symlink(scratch / "nothing", book / "dangling");
  const BookScan scan = ScanBookFolder(book, kNone);
  EXPECT_EQ(Names(scan.files), std::vector<std::string>{"index.html"});
  EXPECT_EQ(Sorted(Subjects(scan.findings)),
            (std::vector<std::string>{"dangling", "pages\\elsewhere", "secret.txt"}));
  for (const Finding& f : scan.findings) {
    EXPECT_EQ(f.severity, Severity::Warning);
    EXPECT_EQ(f.message, "is a symbolic link and is left out");
  }
}

// A folder left out is listed once, ending with "\", and not entered.
TEST(BookScanTest, ExclusionsAndHiddenFilesAreLeftOutAndListed) {
  ScratchFolder scratch("scan");
  const fs::path book = scratch / "book";
  for (const char* name : {"index.html", ".git/config", ".hidden", "drafts/old.html", "notes.psd",
                           "pages/.DS_Store", "pages/p.html", "pages/.note"}) {
    WriteText(book / name, "x");
  }
  struct Case {
    bool includeHidden;
    std::vector<std::string> files;
    std::vector<LeftOut> leftOut;
  };
  const std::vector<Case> cases = {
      {false,
       {"index.html", "pages\\p.html"},
       {{".git\\", "version control"},
        {".hidden", "hidden; --include-hidden keeps it"},
        {"drafts\\", "--exclude drafts"},
        {"notes.psd", "--exclude *.psd"},
        {"pages\\.DS_Store", "system file"},
        {"pages\\.note", "hidden; --include-hidden keeps it"}}},
      {true,
       {".hidden", "index.html", "pages\\.note", "pages\\p.html"},
       {{".git\\", "version control"},
        {"drafts\\", "--exclude drafts"},
        {"notes.psd", "--exclude *.psd"},
        {"pages\\.DS_Store", "system file"}}},
  };
  for (const Case& c : cases) {
    const BookScan scan = ScanBookFolder(book, Exclusions({"drafts", "*.psd"}, c.includeHidden));
    EXPECT_EQ(Names(scan.files), c.files) << c.includeHidden;
    ASSERT_EQ(scan.leftOut.size(), c.leftOut.size()) << c.includeHidden;
    for (size_t i = 0; i < c.leftOut.size(); ++i) {
      EXPECT_EQ(scan.leftOut[i].name, c.leftOut[i].name) << c.includeHidden;
      EXPECT_EQ(scan.leftOut[i].reason, c.leftOut[i].reason) << c.leftOut[i].name;
    }
    EXPECT_TRUE(scan.findings.empty()) << c.includeHidden;
  }
}

// Empty files, links and a pipe spread over the folders: each finding comes where the walk met
// its entry, although an empty file is only known once the sizes are in; an empty folder gives
// nothing at all.
TEST(BookScanTest, EmptyFilesAreDroppedWithAFindingInWalkOrder) {
  ScratchFolder scratch("scan");
  const fs::path book = scratch / "book";
  for (const char* name : {"index.html", "a/p.html", "b/c/q.html", "z.css"}) {
    WriteText(book / name, "x");
  }
  for (const char* name : {"blank.txt", "a/zero.css", "b/c/none.js", "b/empty.html"}) {
    WriteText(book / name, "");
  }
  fs::create_directories(book / "b" / "nothing-here");
  fs::create_symlink("index.html", book / "a" / "link.html");
  fs::create_symlink("../index.html", book / "b" / "c" / "link.html");
  ASSERT_EQ(mkfifo((book / "b" / "pipe").c_str(), 0600), 0);
  const BookScan scan = ScanBookFolder(book, kNone);

  EXPECT_EQ(Names(scan.files),
            (std::vector<std::string>{"a\\p.html", "b\\c\\q.html", "index.html", "z.css"}));
  EXPECT_EQ(Sorted(scan.emptyFiles), (std::vector<std::string>{"a\\zero.css", "b\\c\\none.js",
                                                               "b\\empty.html", "blank.txt"}));
  // The walk's own order, from a walk of the same unchanged folder.
  std::vector<std::string> walked;
  for (const auto& entry : fs::recursive_directory_iterator(book)) {
    std::string name = entry.path().lexically_relative(book).string();
    std::replace(name.begin(), name.end(), '/', '\\');
    if (entry.is_symlink() || (!entry.is_directory() && !entry.is_regular_file()) ||
        (entry.is_regular_file() && entry.file_size() == 0)) {
      walked.push_back(name);
    }
  }
  EXPECT_EQ(Subjects(scan.findings), walked);
  for (const Finding& f : scan.findings) {
    EXPECT_EQ(f.severity, Severity::Warning) << f.subject;
    if (f.subject.ends_with("link.html")) {
      EXPECT_EQ(f.message, "is a symbolic link and is left out");
    } else if (f.subject == "b\\pipe") {
      EXPECT_EQ(f.message, "is not a regular file and is left out");
    } else {
      EXPECT_EQ(f.kind, "empty-file") << f.subject;
      EXPECT_EQ(f.impact, Impact::Degrades) << f.subject;
      EXPECT_EQ(f.message, "is empty, and a package cannot carry an empty file: it is left out");
    }
  }
}

// A "\" inside a name is carried but is an error: Windows would read it as a separator, in the
// file's own name as much as in a folder's on the way.
TEST(BookScanTest, ABackslashInsideANameIsAnError) {
  ScratchFolder scratch("scan");
  const fs::path book = scratch / "book";
  WriteText(book / "a\\b.html", "x");
  WriteText(book / "x\\y" / "f.html", "x");
  WriteText(book / "plain.html", "x");
  const BookScan scan = ScanBookFolder(book, kNone);
  EXPECT_EQ(Names(scan.files),
            (std::vector<std::string>{"a\\b.html", "plain.html", "x\\y\\f.html"}));
  EXPECT_EQ(Sorted(Subjects(scan.findings)),
            (std::vector<std::string>{"a\\b.html", "x\\y\\f.html"}));
  for (const Finding& f : scan.findings) {
    EXPECT_EQ(f.severity, Severity::Error);
    EXPECT_EQ(f.message,
              "has a \"\\\" inside a file or folder name, which Windows would read as a folder "
              "separator");
  }
}

// A file below a chain of folders whose path is longer than the system takes: the walk lists
// its way down one folder at a time, but the file's size cannot be asked by its path, even by
// an administrator. Made and taken away one name at a time, relative to the folder above.
class TooDeepFile {
 public:
  explicit TooDeepFile(const fs::path& top) : top_(top) {
    fs::create_directories(top);
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    path_ = top;
    while (path_.native().size() <= PATH_MAX) {
      EXPECT_EQ(mkdirat(fd, kLevel.c_str(), 0700), 0);
      const int next = openat(fd, kLevel.c_str(), O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = next;
      path_ /= kLevel;
      ++levels_;
    }
    const int file = openat(fd, "page.html", O_WRONLY | O_CREAT | O_EXCL, 0600);
    EXPECT_EQ(write(file, "x", 1), 1);
    close(file);
    close(fd);
    path_ /= "page.html";
  }
  ~TooDeepFile() {
    std::vector<int> fds{open(top_.c_str(), O_RDONLY | O_DIRECTORY)};
    for (int i = 0; i < levels_; ++i) {
      fds.push_back(openat(fds.back(), kLevel.c_str(), O_RDONLY | O_DIRECTORY));
    }
    unlinkat(fds.back(), "page.html", 0);
    close(fds.back());
    fds.pop_back();
    for (auto fd = fds.rbegin(); fd != fds.rend(); ++fd) {
      unlinkat(*fd, kLevel.c_str(), AT_REMOVEDIR);
      close(*fd);
    }
  }
  TooDeepFile(const TooDeepFile&) = delete;
  TooDeepFile& operator=(const TooDeepFile&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  inline static const std::string kLevel = std::string(200, 'd');
  fs::path top_;
  fs::path path_;
  int levels_ = 0;
};

TEST(BookScanTest, RefusesAMissingFolderAndAFileItCannotLookAt) {
  ScratchFolder scratch("scan");
  WriteText(scratch / "file.html", "x");
  for (const fs::path& folder : {scratch / "missing", scratch / "file.html"}) {
    EXPECT_TRUE(RaisesError<Refusal>([&] { ScanBookFolder(folder, kNone); },
                                     folder.string() + ": no such book folder"));
  }
  const fs::path book = scratch / "book";
  WriteText(book / "index.html", "x");
  const TooDeepFile deep(book / "deep");
  EXPECT_TRUE(RaisesError<Refusal>(
      [&] { ScanBookFolder(book, kNone); },
      "cannot read " + deep.Path().string() + ": File name too long; nothing was written"));
}

// A folder the tool may not list, met halfway through the walk: the book is refused, naming
// the folder and the system's reason, instead of packing the files found so far. An
// administrator may list anything, so the walk runs in a child process as an ordinary user
// (forked, not started again, so that it walks this test's own folder).
TEST(BookScanTest, AFolderThatCannotBeListedRefusesTheBook) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ScratchFolder scratch("scan");
  const fs::path book = scratch / "book";
  WriteText(book / "index.html", "x");
  WriteText(book / "locked" / "page.html", "x");
  fs::permissions(book / "locked", fs::perms::none);
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(2);
        try {
          ScanBookFolder(book, kNone);
        } catch (const Refusal& refusal) {
          std::cerr << refusal.what() << std::flush;
          std::_Exit(0);
        }
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0),
      "^cannot list the folder " + (book / "locked").string() +
          ": Permission denied; nothing was written$");
}

}  // namespace
}  // namespace bookpack::testing
