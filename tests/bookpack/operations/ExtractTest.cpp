// Extracting a book through the library: a round trip, hostile packages that try to write
// outside DIR, and a folder swapped for a link while the extraction runs.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "tests/bookpack/ExpectedPackage.h"
#include "tests/bookpack/RecordingObserver.h"
#include "tools/bookpack/io/ContainedFile.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/operations/ExtractBook.h"

namespace bookpack::testing {
namespace {

using book::testing::TestBook;
using book::testing::ToBytes;

// One extraction: the number of files written, or nothing when it was refused; and what the
// publisher would read about it, the problems found and the refusal.
struct ExtractRun {
  std::optional<size_t> files;
  std::string said;
};

enum class Force { No, Yes };

ExtractRun ExtractAt(const fs::path& package, const fs::path& folder, Force force = Force::No) {
  ExtractRun run;
  RecordingObserver observer;
  try {
    run.files = ExtractBook(package, folder, force == Force::Yes, observer);
  } catch (const Refusal& e) {
    run.said = e.what();
  }
  EXPECT_EQ(observer.checkedCalls, 1) << "the problems are told once, before anything is written";
  run.said = observer.Lines() + run.said;
  return run;
}

class ExtractTest : public ::testing::Test {
 protected:
  ExtractRun Extract(const TestBook& book, Force force = Force::No) {
    WriteBytes(scratch_ / "book.exe", book.Build());
    return ExtractAt(scratch_ / "book.exe", scratch_ / "dir", force);
  }
  ScratchFolder scratch_;
};

TEST_F(ExtractTest, WritesEveryEntryBelowDir) {
  TestBook book;
  book.entries = {{"index.html", ToBytes("cover")},
                  {"a\\b\\c.txt", ToBytes("deep")},
                  {"a\\b\\c.txt", ToBytes("later wins")},
                  {"x/y.txt", ToBytes("slash")}};
  const ExtractRun result = Extract(book);
  ASSERT_TRUE(result.files) << result.said;
  EXPECT_EQ(*result.files, 4u);  // every entry written, the later of two names over the earlier
  EXPECT_EQ(ReadText(scratch_ / "dir" / "index.html"), "cover");
  EXPECT_EQ(ReadText(scratch_ / "dir" / "a" / "b" / "c.txt"), "later wins");
  EXPECT_EQ(ReadText(scratch_ / "dir" / "x" / "y.txt"), "slash");
}

TEST_F(ExtractTest, RefusesNamesThatLeaveDirAndWritesNothing) {
  std::string tooDeep;  // deeper than extract goes
  for (size_t i = 0; i < kMaxExtractDepth; ++i) tooDeep += "a\\";
  for (const std::string& name :
       {std::string("..\\evil.txt"), std::string("a\\..\\..\\evil.txt"),
        std::string("a/../../evil.txt"), std::string("\\evil.txt"), std::string("/tmp/evil.txt"),
        std::string("C:evil.txt"), std::string("CON"), tooDeep + "x.txt",
        // every device name Windows knows, as the verify finds them
        std::string("COM\xB9.txt"), std::string("LPT\xC2\xB2"), std::string("CONIN$"),
        std::string("a\\conout$.log"), std::string("nul ."), std::string("com0")}) {
    SCOPED_TRACE(name.substr(0, 40));
    TestBook book;
    book.entries = {{"index.html", ToBytes("cover")}, {name, ToBytes("evil")}};
    const ExtractRun result = Extract(book);
    EXPECT_FALSE(result.files);
    EXPECT_NE(result.said.find("nothing was extracted"), std::string::npos) << result.said;
    EXPECT_FALSE(fs::exists(scratch_ / "dir"));
    EXPECT_EQ(Listing(scratch_.FsPath()), std::vector<std::string>{"book.exe"});
  }
}

TEST_F(ExtractTest, NeverFollowsALinkPlantedOnThePath) {
  fs::create_directories(scratch_ / "outside");
  WriteText(scratch_ / "outside" / "victim.txt", "untouched");
  struct Case {
    std::string label;
    std::string entry;
    std::function<void()> plant;
  };
  const std::vector<Case> cases = {
      {"folder link", "pages\\victim.txt",
       [&] { fs::create_directory_symlink(scratch_ / "outside", scratch_ / "dir" / "pages"); }},
      {"file link", "victim.txt",
       [&] {
         fs::create_symlink(scratch_ / "outside" / "victim.txt", scratch_ / "dir" / "victim.txt");
       }},
      {"deeper folder link", "a\\pages\\victim.txt",
       [&] {
         fs::create_directories(scratch_ / "dir" / "a");
         fs::create_directory_symlink(scratch_ / "outside", scratch_ / "dir" / "a" / "pages");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(scratch_ / "dir");
    fs::create_directories(scratch_ / "dir");
    c.plant();
    TestBook book;
    book.entries = {{"index.html", ToBytes("cover")}, {c.entry, ToBytes("overwritten")}};
    const ExtractRun result = Extract(book, Force::Yes);
    EXPECT_FALSE(result.files);
    EXPECT_NE(result.said.find("symbolic link"), std::string::npos) << result.said;
    EXPECT_EQ(ReadText(scratch_ / "outside" / "victim.txt"), "untouched");
    EXPECT_EQ(Listing(scratch_ / "outside"), std::vector<std::string>{"victim.txt"});
  }
}

TEST_F(ExtractTest, RefusesANonEmptyDirUnlessForced) {
  WriteText(scratch_ / "dir" / "old.txt", "old");
  TestBook book;
  ExtractRun result = Extract(book);
  EXPECT_FALSE(result.files);
  EXPECT_NE(result.said.find("is not empty; give --force"), std::string::npos) << result.said;
  EXPECT_EQ(Listing(scratch_ / "dir"), std::vector<std::string>{"old.txt"});
  result = Extract(book, Force::Yes);
  EXPECT_TRUE(result.files) << result.said;
  EXPECT_EQ(Listing(scratch_ / "dir"),
            (std::vector<std::string>{"index.html", "old.txt", "pages", "pages/p1.html"}));
}

// Extracting into the folder that holds the package would overwrite the package with one of
// its own entries while it is being read.
TEST_F(ExtractTest, RefusesATargetThatHoldsThePackage) {
  TestBook book;
  book.entries = {{"index.html", ToBytes("cover")}, {"book.exe", ToBytes("replaces the package")}};
  WriteBytes(scratch_ / "book.exe", book.Build());
  const Bytes package = ReadBytes(scratch_ / "book.exe");
  fs::create_directories(scratch_ / "dir");
  fs::create_hard_link(scratch_ / "book.exe", scratch_ / "dir" / "index.html");
  for (const fs::path& target : {fs::path(scratch_.FsPath()), fs::path(scratch_ / "dir")}) {
    SCOPED_TRACE(target);
    const ExtractRun result = ExtractAt(scratch_ / "book.exe", target, Force::Yes);
    EXPECT_FALSE(result.files);
    EXPECT_NE(result.said.find("book.exe itself; extract into another folder"), std::string::npos)
        << result.said;
    EXPECT_EQ(ReadBytes(scratch_ / "book.exe"), package);
  }
}

// A failure halfway leaves the folder as it was: what the run created is taken away again,
// the folders it made for DIR included.
TEST_F(ExtractTest, AFailedExtractionLeavesNothingItCreated) {
  struct Case {
    std::string label;
    std::vector<book::testing::TestEntry> entries;  // the last one cannot be written
    std::string target;
    Force force;
    std::vector<std::string> after;  // below scratch
  };
  const std::vector<Case> cases = {
      {"a file in the way in DIR",
       {{"index.html", ToBytes("cover")},
        {"new\\deep\\x.txt", ToBytes("x")},
        {"a\\b.txt", ToBytes("b")}},
       "dir",
       Force::Yes,
       {"book.exe", "dir", "dir/a"}},
      {"a file in the way from the package itself, into new folders",
       {{"index.html", ToBytes("cover")},
        {"new\\deep\\x.txt", ToBytes("x")},
        {"a", ToBytes("a")},
        {"a\\b.txt", ToBytes("b")}},
       "fresh/deeper",
       Force::No,
       {"book.exe", "dir", "dir/a"}},
  };
  WriteText(scratch_ / "dir" / "a", "in the way");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestBook book;
    book.entries = c.entries;
    WriteBytes(scratch_ / "book.exe", book.Build());
    const ExtractRun result = ExtractAt(scratch_ / "book.exe", scratch_ / c.target, c.force);
    EXPECT_FALSE(result.files);
    EXPECT_NE(result.said.find("a symbolic link or not a folder"), std::string::npos)
        << result.said;
    EXPECT_EQ(Listing(scratch_.FsPath()), c.after);
    EXPECT_EQ(ReadText(scratch_ / "dir" / "a"), "in the way");
  }
}

// Something other than a regular file standing where a file goes is refused without being
// opened for writing: a named pipe would wait for a reader for ever.
TEST_F(ExtractTest, RefusesWhatIsNoRegularFileWhereAFileGoes) {
  struct Case {
    std::string label;
    std::function<void(const fs::path&)> plant;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); },
       "not a regular file but a named pipe"},
      {"folder", [](const fs::path& p) { fs::create_directory(p); },
       "not a regular file but a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(scratch_ / "dir");
    fs::create_directories(scratch_ / "dir" / "pages");
    c.plant(scratch_ / "dir" / "pages" / "p1.html");
    const ExtractRun result = Extract(TestBook{}, Force::Yes);
    EXPECT_FALSE(result.files);
    EXPECT_NE(
        result.said.find("refused to write " + (scratch_ / "dir" / "pages" / "p1.html").string() +
                         ": " + c.message),
        std::string::npos)
        << result.said;
    EXPECT_EQ(Listing(scratch_ / "dir"), (std::vector<std::string>{"pages", "pages/p1.html"}));
  }
}

// While the extraction runs, a helper swaps DIR with a link to another folder as fast as it can
// (renameat2 with RENAME_EXCHANGE, which anyone who may write DIR's parent can do). Every file
// must still land in the folder that extract opened, none in the other folder, a file of the
// same name there is not overwritten, and after a failing last entry the undo removes nothing
// there.
TEST_F(ExtractTest, ASwapOfTheFolderDuringTheRunMovesNoWriteOrRemoval) {
  constexpr int kFiles = 3000;
  const fs::path outside = scratch_ / "outside";
  fs::create_directories(outside);
  // Files of the book's names (f0000.txt goes into sub, f0001.txt into DIR) and one other.
  WriteText(outside / "f0000.txt", "theirs");
  WriteText(outside / "f0001.txt", "theirs");
  WriteText(outside / "victim.txt", "untouched");
  const std::vector<std::string> outsideBefore = {"f0000.txt", "f0001.txt", "victim.txt"};
  struct Case {
    std::string label;
    bool failsAtTheEnd;
    std::string swapped;  // below scratch, exchanged with the link "link" to the other folder
  };
  const std::vector<Case> cases = {{"DIR swapped, a whole run", false, "dir"},
                                   {"DIR swapped, a run undone", true, "dir"},
                                   {"a folder in DIR swapped", true, "dir/sub"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestBook book;
    book.entries = {{"index.html", ToBytes("cover")}};
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, i % 2 ? "f%04d.txt" : "sub\\f%04d.txt", i);
      book.entries.push_back({name, ToBytes("ours")});
    }
    // The book's own file stands where its last entry needs a folder.
    if (c.failsAtTheEnd) book.entries.push_back({"f0001.txt\\x.txt", ToBytes("x")});
    WriteBytes(scratch_ / "book.exe", book.Build());
    fs::remove_all(scratch_ / "dir");
    fs::remove_all(scratch_ / "link");  // a link, or the folder the last swap left there
    fs::create_directory_symlink(outside, scratch_ / "link");

    std::atomic<bool> stop = false;
    std::atomic<int> swaps = 0;
    // The swaps begin once extract has started: DIR was opened when its first file is there.
    // (Before that, DIR is only a name that the user gave, and whatever it names is opened.)
    std::thread swapper([&] {
      const std::string from = (scratch_ / c.swapped).string(), to = (scratch_ / "link").string();
      std::error_code ignored;
      while (!stop && !fs::exists(scratch_ / "dir" / "index.html", ignored)) {
      }
      while (!stop) {
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
      }
    });
    const ExtractRun result = ExtractAt(scratch_ / "book.exe", scratch_ / "dir");
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0) << "the folder was never swapped during the run";

    EXPECT_EQ(Listing(outside), outsideBefore);
    EXPECT_EQ(ReadText(outside / "f0000.txt"), "theirs");
    EXPECT_EQ(ReadText(outside / "f0001.txt"), "theirs");
    EXPECT_EQ(ReadText(outside / "victim.txt"), "untouched");
    if (c.swapped != "dir") {
      // Entering sub while it is the link is refused; the run fails, whenever that happened.
      EXPECT_FALSE(result.files) << result.said;
      continue;
    }
    EXPECT_EQ(result.files.has_value(), !c.failsAtTheEnd) << result.said;
    // The folder extract made is under one of the two names, whichever the last swap left.
    const fs::path made = fs::is_symlink(scratch_ / "dir") ? scratch_ / "link" : scratch_ / "dir";
    if (c.failsAtTheEnd) {
      EXPECT_TRUE(!fs::exists(made) || Listing(made).empty()) << Listing(made).size();
    } else {
      EXPECT_EQ(Listing(made).size(), static_cast<size_t>(kFiles + 2));  // index.html, sub
      EXPECT_EQ(ReadText(made / "f0001.txt"), "ours");
    }
  }
}

}  // namespace
}  // namespace bookpack::testing
