// The output that appears only when whole: nothing at the final name before Commit, every byte
// in order after it whatever mix of writes made them, nothing left behind without it, and a
// file or link already at the temporary name neither emptied nor followed.
#include "tools/bookpack/io/PendingOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/bookpack/ToolRun.h"
#include "tests/support/RaisesError.h"
#include "tools/bookpack/io/Refusal.h"

namespace bookpack::testing {
namespace {

using testsupport::RaisesError;
using testsupport::ScratchFolder;

fs::path TemporaryBeside(const fs::path& final) {
  return final.string() + ".part" + std::to_string(getpid());
}

Bytes Pattern(size_t size, unsigned char seed) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(seed + i * 7 + i / 251);
  return out;
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class PendingOutputTest : public ::testing::Test {
 protected:
  PendingOutputTest() { WriteText(stub_, "MZ"); }
  ScratchFolder scratch_{"pending"};
  const fs::path stub_ = scratch_ / "launcher.exe";
  const fs::path final_ = scratch_ / "book.exe";
};

// Small copied writes, held bytes, writes larger than the buffer, more pieces than one system
// call takes, and held bytes changed after the flush that wrote them.
TEST_F(PendingOutputTest, AppearsOnlyOnCommitWithEveryByteInOrder) {
  ASSERT_EQ(chmod(stub_.c_str(), 0751), 0);
  const mode_t mask = umask(0);
  umask(mask);
  Bytes expected;
  {
    PendingOutput out(final_, stub_);
    const auto write = [&](const Bytes& bytes) {
      out.Write(bytes.data(), bytes.size());
      expected.insert(expected.end(), bytes.begin(), bytes.end());
    };
    const auto hold = [&](const Bytes& bytes) {
      out.WriteHeld(bytes.data(), bytes.size());
      expected.insert(expected.end(), bytes.begin(), bytes.end());
    };
    write(Pattern(10, 1));
    const Bytes large = Pattern(3 << 20, 2);
    hold(large);
    write(Pattern((1 << 20) + 17, 3));
    std::vector<Bytes> many;
    for (int i = 0; i < 3000; ++i)
      many.push_back(Pattern(1 + i % 5, static_cast<unsigned char>(i)));
    for (size_t i = 0; i < many.size(); ++i) {
      hold(many[i]);
      write(Pattern(3, static_cast<unsigned char>(i)));
    }
    Bytes changing = Pattern(4096, 4);
    hold(changing);
    out.Flush();
    changing.assign(changing.size(), 0xEE);  // after the flush: no longer the output's
    write(Pattern(5, 5));
    EXPECT_FALSE(fs::exists(final_));
    EXPECT_TRUE(fs::exists(TemporaryBeside(final_)));
    out.Commit();
  }
  EXPECT_EQ(ReadBytes(final_), expected);
  EXPECT_FALSE(fs::exists(TemporaryBeside(final_)));
  EXPECT_EQ(ModeOf(final_), 0751 & ~mask);
}

// An earlier file at the final name: untouched without a commit, replaced as a whole by a
// rename with one (a second name for the old file still shows the old bytes).
TEST_F(PendingOutputTest, AnOlderFileIsKeptUntilCommitThenReplacedWhole) {
  WriteText(final_, "the old book");
  const fs::path oldName = scratch_ / "old-book.exe";
  fs::create_hard_link(final_, oldName);
  {
    PendingOutput out(final_, stub_);
    out.Write("a new book", 10);
  }
  EXPECT_EQ(ReadText(final_), "the old book");
  EXPECT_EQ(Listing(scratch_.FsPath()),
            (std::vector<std::string>{"book.exe", "launcher.exe", "old-book.exe"}));
  {
    PendingOutput out(final_, stub_);
    out.Write("a new book", 10);
    out.Commit();
  }
  EXPECT_EQ(ReadText(final_), "a new book");
  EXPECT_EQ(ReadText(oldName), "the old book");
  EXPECT_EQ(Listing(scratch_.FsPath()),
            (std::vector<std::string>{"book.exe", "launcher.exe", "old-book.exe"}));
}

// Left by a killed run or planted: a file, a link to a file elsewhere and a link to nowhere.
TEST_F(PendingOutputTest, WhatStandsAtTheTemporaryNameIsNeitherEmptiedNorFollowed) {
  const fs::path temporary = TemporaryBeside(final_);
  const fs::path victim = scratch_ / "victim.txt";
  const fs::path nowhere = scratch_ / "nowhere.txt";
  const std::string refusal = "cannot create " + final_.string() + ": the temporary file " +
                              temporary.filename().string() +
                              " already stands beside it (another run, or something placed "
                              "there); remove it and try again";
  for (const char* planted : {"file", "link", "dangling link"}) {
    WriteText(victim, "victim");
    fs::remove(temporary);
    if (planted == std::string("file")) WriteText(temporary, "left behind");
    if (planted == std::string("link")) fs::create_symlink(victim, temporary);
    if (planted == std::string("dangling link")) fs::create_symlink(nowhere, temporary);
    EXPECT_TRUE(RaisesError<Refusal>([&] { PendingOutput out(final_, stub_); }, refusal))
        << planted;
    EXPECT_EQ(ReadText(victim), "victim") << planted;
    EXPECT_FALSE(fs::exists(nowhere)) << planted;
    EXPECT_FALSE(fs::exists(final_)) << planted;
    EXPECT_TRUE(fs::exists(fs::symlink_status(temporary))) << planted;
  }
}

TEST_F(PendingOutputTest, ErrorsNameTheFinalPathAndTheSystemsReason) {
  const fs::path unreachable = scratch_ / "no-such-folder" / "book.exe";
  EXPECT_TRUE(RaisesError<Refusal>(
      [&] { PendingOutput out(unreachable, stub_); },
      "cannot create " + unreachable.string() + ": No such file or directory"));
  // A folder with something in it at the final name: the rename fails, and the written file
  // does not stay behind.
  WriteText(final_ / "inside.txt", "x");
  {
    PendingOutput out(final_, stub_);
    out.Write("book", 4);
    EXPECT_TRUE(RaisesError<Refusal>([&] { out.Commit(); },
                                     "cannot write " + final_.string() + ": Is a directory"));
  }
  EXPECT_FALSE(fs::exists(TemporaryBeside(final_)));
  EXPECT_EQ(ReadText(final_ / "inside.txt"), "x");
}

}  // namespace
}  // namespace bookpack::testing
