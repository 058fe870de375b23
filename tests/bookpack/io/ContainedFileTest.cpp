// Writing below a target folder: the files and folders made where they belong, nothing ever
// written or taken away outside the target whatever a name or a planted link says, and the undo
// taking away exactly what the run made and is still there. Built in the host tree and in the
// Windows trees, where the same walk runs on the Windows steps; the planted links and pipes
// are made on Linux only, as Wine makes neither.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/bookpack/ToolRun.h"
#include "tests/support/RaisesError.h"
#include "tools/bookpack/io/ContainedFile.h"
#include "tools/bookpack/io/Refusal.h"

namespace bookpack::testing {
namespace {

using testsupport::RaisesError;
using testsupport::ScratchFolder;

void Put(TargetFolder& target, const std::vector<std::string>& components, std::string_view text) {
  ContainedFile file = target.Create(components);
  file.Write({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
}

// The target and the folders above it that were missing are made; on Keep all of it stays.
TEST(ContainedFileTest, WritesEachFileWhereItsComponentsSay) {
  ScratchFolder scratch("contained");
  const fs::path root = scratch / "made" / "above" / "target";
  {
    TargetFolder target(root, false);
    Put(target, {"index.html"}, "cover");
    Put(target, {"pages", "one.html"}, "one");
    Put(target, {"pages", "deep", "er", "two.css"}, "two");
    Put(target, {"pages", "one.html"}, "one again");  // a later entry of the same name wins
    target.Keep();
  }
  EXPECT_EQ(Listing(root),
            (std::vector<std::string>{"index.html", "pages", "pages/deep", "pages/deep/er",
                                      "pages/deep/er/two.css", "pages/one.html"}));
  EXPECT_EQ(ReadText(root / "index.html"), "cover");
  EXPECT_EQ(ReadText(root / "pages" / "one.html"), "one again");
  EXPECT_EQ(ReadText(root / "pages" / "deep" / "er" / "two.css"), "two");
}

// Without Keep: what the run made goes, what stood there before stays (a file it wrote over
// stays written over).
TEST(ContainedFileTest, TheUndoTakesAwayWhatTheRunMadeAndNothingElse) {
  ScratchFolder scratch("contained");
  WriteText(scratch / "existing" / "mine.txt", "mine");
  {
    TargetFolder target(scratch / "existing" / "made" / "target", false);
    Put(target, {"index.html"}, "cover");
    Put(target, {"pages", "one.html"}, "one");
  }
  EXPECT_EQ(Listing(scratch.FsPath()), (std::vector<std::string>{"existing", "existing/mine.txt"}));

  const fs::path root = scratch / "full";
  WriteText(root / "old.html", "old");
  WriteText(root / "pages" / "keep.css", "keep");
  {
    TargetFolder target(root, true);
    Put(target, {"old.html"}, "new");
    Put(target, {"pages", "new.css"}, "new");
    Put(target, {"fresh", "folder", "x.html"}, "x");
  }
  EXPECT_EQ(Listing(root), (std::vector<std::string>{"old.html", "pages", "pages/keep.css"}));
  EXPECT_EQ(ReadText(root / "old.html"), "new");
  EXPECT_EQ(ReadText(root / "pages" / "keep.css"), "keep");
}

TEST(ContainedFileTest, RefusesATargetThatHoldsSomethingOrIsNoFolder) {
  ScratchFolder scratch("contained");
  WriteText(scratch / "full" / "x.html", "x");
  WriteText(scratch / "file", "x");
  fs::create_directory(scratch / "empty");
  EXPECT_TRUE(RaisesError<Refusal>(
      [&] { TargetFolder target(scratch / "full", false); },
      (scratch / "full").string() + " is not empty; give --force to write into it anyway"));
  EXPECT_TRUE(RaisesError<Refusal>([&] { TargetFolder target(scratch / "file", false); },
                                   (scratch / "file").string() + " is not a folder"));
  {
    TargetFolder target(scratch / "empty", false);
    Put(target, {"a.html"}, "a");
    target.Keep();
  }
  EXPECT_EQ(ReadText(scratch / "empty" / "a.html"), "a");
}

// Components that would reach out of the target if they were used as paths: each is refused
// before anything is made, and nothing appears anywhere.
TEST(ContainedFileTest, NoComponentLeadsOutOfTheTarget) {
  ScratchFolder scratch("contained");
  const fs::path root = scratch / "target";
  fs::create_directory(root);
  const std::string outside = (scratch / "outside.html").string();
  struct Case {
    std::vector<std::string> components;
    std::string refused;  // the component named in the refusal
  };
  const std::vector<Case> cases = {
      {{"..", "outside.html"}, ".."},
      {{"pages", "..", "..", "outside.html"}, ".."},
      {{outside}, outside},
      {{"pages", outside}, outside},
      {{"..\\..", "outside.html"}, "..\\.."},
      {{"pages/../..", "outside.html"}, "pages/../.."},
      {{"pages", "../outside.html"}, "../outside.html"},
      {{".", "inside.html"}, "."},
      {{"pages", "", "inside.html"}, ""},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& component : c.components) label += "[" + component + "]";
    TargetFolder target(root, false);
    EXPECT_TRUE(RaisesError<Refusal>([&] { target.Create(c.components); },
                                     "refused to write below " + root.string() + ": \"" +
                                         c.refused +
                                         "\" is not the name of one file or folder in it"))
        << label;
    EXPECT_EQ(Listing(scratch.FsPath()), std::vector<std::string>{"target"}) << label;
  }
  TargetFolder target(root, false);
  EXPECT_TRUE(RaisesError<Refusal>([&] { target.Create({}); },
                                   "refused to write below " + root.string() + ": no name given"));
}

#ifndef _WIN32
// Something already in the target where the run must make a folder or a file: a link is never
// entered or written through, and only a regular file is written over, without waiting on a
// pipe.
TEST(ContainedFileTest, APlantedLinkOrOtherObjectIsNeverWrittenThrough) {
  ScratchFolder scratch("contained");
  const fs::path root = scratch / "target";
  const fs::path outside = scratch / "outside";
  const std::string shown = root.string() + "/";
  struct Case {
    std::string label;
    std::vector<std::string> components;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"a link to a folder outside",
       {"linked", "p.html"},
       "refused to enter " + shown + "linked is a symbolic link or not a folder"},
      {"a link deeper down",
       {"pages", "linked", "p.html"},
       "refused to enter " + shown + "pages/linked is a symbolic link or not a folder"},
      {"a link to a file outside",
       {"victim.html"},
       "refused to write " + shown + "victim.html: a symbolic link"},
      {"a link to nowhere",
       {"dangling.html"},
       "refused to write " + shown + "dangling.html: a symbolic link"},
      {"a file where a folder goes",
       {"file", "p.html"},
       "refused to enter " + shown + "file is a symbolic link or not a folder"},
      {"a folder where a file goes",
       {"pages"},
       "refused to write " + shown + "pages: not a regular file but a folder"},
      {"a pipe",
       {"pipe"},
       "refused to write " + shown + "pipe: not a regular file but a named pipe"},
  };
  fs::create_directories(outside);
  WriteText(outside / "victim.html", "victim");
  fs::create_directories(root / "pages");
  fs::create_directory_symlink(outside, root / "linked");
  fs::create_directory_symlink(outside, root / "pages" / "linked");
  fs::create_symlink(outside / "victim.html", root / "victim.html");
  fs::create_symlink(outside / "nowhere.html", root / "dangling.html");
  WriteText(root / "file", "a file");
  ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
  const std::vector<std::string> before = Listing(scratch.FsPath());
  for (const Case& c : cases) {
    TargetFolder target(root, true);
    EXPECT_TRUE(RaisesError<Refusal>([&] { target.Create(c.components); }, c.refusal)) << c.label;
  }
  EXPECT_EQ(Listing(scratch.FsPath()), before);
  EXPECT_EQ(ReadText(outside / "victim.html"), "victim");
  EXPECT_EQ(ReadText(root / "file"), "a file");
}
#endif

// A file and a folder the run made, moved away during the run and replaced by others: the undo
// takes away none of them, nor what is in them, not even a second name of the very file the run
// made that now stands in another's folder.
TEST(ContainedFileTest, TheUndoLeavesWhatWasMovedOrReplacedDuringTheRun) {
  ScratchFolder scratch("contained");
  const fs::path root = scratch / "target";
  {
    TargetFolder target(root, false);
    Put(target, {"made", "f.html"}, "ours");
    fs::rename(root / "made", root / "moved");
    WriteText(root / "made" / "other.html", "someone else's");
    fs::create_hard_link(root / "moved" / "f.html", root / "made" / "f.html");
    Put(target, {"g.html"}, "ours");
    fs::rename(root / "g.html", root / "moved-g.html");
    WriteText(root / "g.html", "someone else's");
  }
  EXPECT_EQ(Listing(root),
            (std::vector<std::string>{"g.html", "made", "made/f.html", "made/other.html", "moved",
                                      "moved-g.html", "moved/f.html"}));
  EXPECT_EQ(ReadText(root / "made" / "other.html"), "someone else's");
  EXPECT_EQ(ReadText(root / "g.html"), "someone else's");
}

}  // namespace
}  // namespace bookpack::testing
