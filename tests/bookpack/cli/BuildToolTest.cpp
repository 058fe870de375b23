// The bookpack executable's build command, for what only the executable shows: its exit codes
// and messages on the streams, the summary, -q, the options as the command line reads them,
// the stubs installed beside it, what it cannot read as another user, and a real signal.
// The work itself is tested through the library (tests/bookpack/operations/BuildTest.cpp).
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "tests/bookpack/ExpectedPackage.h"
#include "tools/bookpack/book/NameRules.h"

namespace bookpack::testing {
namespace {

const fs::path kTool = BOOKPACK_EXE;

class BuildToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stub_ = MinimalLauncher();
    WriteBytes(scratch_ / "stub.exe", stub_);
    fs::create_directories(scratch_ / "out");
  }
  ToolResult Build(const fs::path& book, std::vector<std::string> extra = {},
                   const std::string& stub = "stub.exe") {
    std::vector<std::string> args = {"build",      book.string(),
                                     "--main",     "index.html",
                                     "--launcher", (scratch_ / stub).string(),
                                     "-o",         (scratch_ / "out" / "book.exe").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    fs::create_directories(scratch_ / "out");
    return RunTool(kTool, args, scratch_);
  }
  fs::path Output() const { return scratch_ / "out" / "book.exe"; }

  ScratchFolder scratch_;
  Bytes stub_;
};

struct Refusal {
  std::string label;
  std::vector<FixtureFile> files;  // written into the book folder ("\\" as separator)
  std::vector<std::string> extra;  // further options
  std::string message;             // expected in standard error
  std::string stub = "stub.exe";   // in the scratch folder
};

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }
const Bytes kPage = Text("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">");

// A refusal ends the run with 1 and its reasons on standard error, each line the tool's.
TEST_F(BuildToolTest, RefusalsExitWithOneAndTheirReasonsOnStandardError) {
  const std::vector<Refusal> cases = {
      {"question mark",
       {{"index.html", kPage}, {"what?.html", kPage}},
       {},
       "bookpack: error: what?.html: holds the character '?'"},
      {"main file absent",
       {{"other.html", kPage}},
       {},
       "bookpack: error: index.html: the main file is not among the book's files\n"
       "bookpack: the book was refused; nothing was written\n"},
      {"missing stub",
       {{"index.html", kPage}},
       {},
       "missing.exe: launcher stub not found\n",
       "missing.exe"},
      {"strict and quiet",
       {{"index.html", Text("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"
                            "<script src=\"../x.js\"></script><img src=\"http://a/b.png\">")}},
       {"--strict", "-q"},
       // quiet keeps what refuses the book, not what only degrades
       "bookpack: breaks: index.html: <script src=\"../x.js\"> leads out of the book folder, "
       "where the reader has no such file; copy the file into the book and refer to it there (line "
       "1, column 54)\n"
       "bookpack: --strict: 1 finding breaks a page in the reader's window; nothing was "
       "written\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path book = scratch_ / ("book-" + std::to_string(&c - cases.data()));
    fs::create_directories(book);
    for (const FixtureFile& f : c.files) WriteBytes(OnDisk(book, f.name), f.data);
    const ToolResult result = Build(book, c.extra, c.stub);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.err.rfind("bookpack: ", 0), 0u) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(Listing(scratch_ / "out").empty());
  }
}

// The summary on standard output: what was left out, the book written, and its findings;
// the findings before it on standard error. The id may be given in either case.
TEST_F(BuildToolTest, SummaryNamesTheBookTheStubAndTheFindings) {
  WriteBook(scratch_ / "book", FixtureBook());
  WriteText(scratch_ / "book" / "Thumbs.db", "x");
  WriteText(scratch_ / "book" / "pages" / "old.html", "<html>old</html>");
  const ToolResult result = Build(scratch_ / "book", {"--id", "0123456789ABCDEF0123456789abcdef"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<FixtureFile> files = FixtureBook();
  files.push_back({"pages\\old.html", Text("<html>old</html>")});
  const Bytes expected =
      ExpectedPackage(stub_, files, "index.html", false, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(ReadBytes(Output()), expected);
  EXPECT_EQ(result.out,
            "left out Thumbs.db (system file)\n"
            "wrote " +
                Output().string() + ": 6 files, " + std::to_string(expected.size()) +
                " bytes, book id 0123456789abcdef0123456789abcdef, main file index.html, 32-bit "
                "launcher 1.2.3.4 " +
                (scratch_ / "stub.exe").string() + "\n" + Output().string() +
                ": 0 problems, 1 warning (breaks: 0, degrades: 1)\n");
  EXPECT_EQ(result.err.rfind("bookpack: degrades: pages\\old.html: has no X-UA-Compatible", 0), 0u)
      << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

TEST_F(BuildToolTest, FindsTheInstalledStubWithoutLauncherOption) {
  WriteBook(scratch_ / "book", FixtureBook());
  fs::create_directories(scratch_ / "out");
  fs::create_directories(scratch_ / "prefix" / "bin");
  fs::copy_file(kTool, scratch_ / "prefix" / "bin" / "bookpack");
  const ToolResult missing = RunTool(
      scratch_ / "prefix" / "bin" / "bookpack",
      {"build", (scratch_ / "book").string(), "--main", "index.html", "-o", Output().string()},
      scratch_);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("share/pagorin-quivo/launcher.exe"), std::string::npos) << missing.err;
  WriteBytes(scratch_ / "prefix" / "share" / "pagorin-quivo" / "launcher.exe", stub_);
  const ToolResult found = RunTool(scratch_ / "prefix" / "bin" / "bookpack",
                                   {"build", (scratch_ / "book").string(), "--main", "index.html",
                                    "-o", Output().string(), "--quiet"},
                                   scratch_);
  ASSERT_EQ(found.exitCode, 0) << found.err;
  EXPECT_EQ(found.out, "");
  EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, FixtureBook(), "index.html", false));
}
// A file or folder that cannot be read must fail the build, not drop out of the book.
TEST_F(BuildToolTest, AnythingUnreadableFailsTheBuildWithItsReason) {
  struct Case {
    std::string label;
    std::string path;  // below the book folder, made unreadable
    fs::perms perms;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"folder", "pages", fs::perms::none, "cannot list the folder "},
      {"folder that cannot be searched", "pages",
       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, "pages"},
      {"file", "Zebra.css", fs::perms::none, "cannot read "},
  };
  fs::permissions(scratch_ / "out", fs::perms::all);  // the tool may run as another user
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path book = scratch_ / ("book-" + std::to_string(&c - cases.data()));
    WriteBook(book, FixtureBook());
    fs::permissions(OnDisk(book, c.path), c.perms);
    std::vector<std::string> args = {"build",      book.string(),
                                     "--main",     "index.html",
                                     "--launcher", (scratch_ / "stub.exe").string(),
                                     "-o",         Output().string()};
    const ToolResult result = RunTool(kTool, args, scratch_, Privilege::Unprivileged);
    fs::permissions(OnDisk(book, c.path), fs::perms::owner_all);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find((book / c.path).string()), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
    EXPECT_TRUE(Listing(scratch_ / "out").empty());
  }
}
// The temporary output is made exclusively: something already standing at its name is
// neither followed nor truncated. The shell plants a link at the name of its own process,
// which exec hands on to the tool.
TEST_F(BuildToolTest, NeverWritesThroughALinkPlantedAtTheTemporaryName) {
  WriteBook(scratch_ / "book", FixtureBook());
  WriteText(scratch_ / "victim.txt", "untouched");
  const std::string command =
      "ln -s " + Quoted((scratch_ / "victim.txt").string()) + " " + Quoted(Output().string()) +
      ".part$$ && exec " + Quoted(kTool.string()) + " build " +
      Quoted((scratch_ / "book").string()) + " --main index.html --launcher " +
      Quoted((scratch_ / "stub.exe").string()) + " -o " + Quoted(Output().string()) + " 2>" +
      Quoted((scratch_ / "err.txt").string());
  WriteText(scratch_ / "plant.sh", command + "\n");
  const int status = std::system(("sh " + Quoted((scratch_ / "plant.sh").string())).c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadText(scratch_ / "victim.txt"), "untouched");
  EXPECT_NE(ReadText(scratch_ / "err.txt").find("already stands beside it"), std::string::npos)
      << ReadText(scratch_ / "err.txt");
  EXPECT_FALSE(fs::exists(Output()));
}
TEST_F(BuildToolTest, MessagesNameTheUsersPathAndTheSystemsReason) {
  WriteBook(scratch_ / "book", FixtureBook());
  const fs::path output = scratch_ / "no-such-folder" / "book.exe";
  const ToolResult result =
      RunTool(kTool,
              {"build", (scratch_ / "book").string(), "--main", "index.html", "--launcher",
               (scratch_ / "stub.exe").string(), "-o", output.string()},
              scratch_);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "bookpack: cannot create " + output.string() + ": No such file or directory\n");
}
// -q prints errors only: a book that draws warnings is built in silence.
TEST_F(BuildToolTest, QuietPrintsNothingButErrors) {
  WriteBytes(scratch_ / "book" / "index.html", Text("<html>old mode</html>"));
  fs::create_directories(scratch_ / "book" / ".git");
  WriteText(scratch_ / "book" / ".git" / "HEAD", "ref");
  fs::create_symlink(scratch_ / "stub.exe", scratch_ / "book" / "link.exe");
  ToolResult result = Build(scratch_ / "book", {"-q"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  result = Build(scratch_ / "book");
  EXPECT_NE(result.err.find("degrades: index.html: has no X-UA-Compatible"), std::string::npos);
  EXPECT_NE(result.err.find("degrades: link.exe: is a symbolic link"), std::string::npos);
  EXPECT_NE(result.out.find("left out .git\\ (version control)"), std::string::npos) << result.out;
}
// A Linux name need not be UTF-8; shown on a terminal it must neither garble the line nor
// send a control sequence. Non-ASCII names draw one message that says what a name may hold.
TEST_F(BuildToolTest, RefusedNamesAreShownSafelyAndOnce) {
  struct Case {
    std::string file;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"caf\xc3\xa9.html", "caf\xc3\xa9.html: holds \"\xc3\xa9\" (U+00E9)"},
      {"caf\xe9.html", "caf\\xE9.html: holds the byte 0xE9 (not UTF-8)"},
      {"red\x1b[31m.html", "red\\x1B[31m.html: holds the control character U+001B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const fs::path book = scratch_ / ("book-" + std::to_string(&c - cases.data()));
    WriteBytes(book / "index.html", kPage);
    WriteBytes(book / c.file, kPage);
    const ToolResult result = Build(book);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "bookpack: error: " + c.shown + std::string(kAllowedCharacters) +
                              "\nbookpack: the book was refused; nothing was written\n");
  }
}
// The signal is sent once the temporary file exists, that is in the middle of writing a
// book far too large to be finished by then.
TEST_F(BuildToolTest, InterruptedRunLeavesNothingBehind) {
  fs::create_directories(scratch_ / "big");
  WriteBytes(scratch_ / "big" / "index.html", kPage);
  { std::ofstream touch(scratch_ / "big" / "data.bin"); }
  fs::resize_file(scratch_ / "big" / "data.bin", int64_t{1} << 30);
  fs::create_directories(scratch_ / "out");
  const std::string tool = kTool.string(), book = (scratch_ / "big").string(),
                    stub = (scratch_ / "stub.exe").string(), out = Output().string();
  // Ctrl+C, kill, a closed terminal, Ctrl+\.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    std::vector<char*> argv;
    for (const std::string* a : {&tool}) argv.push_back(const_cast<char*>(a->c_str()));
    std::vector<std::string> args = {"build", book, "--main", "index.html", "--launcher",
                                     stub,    "-o", out,      "-q"};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, tool.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Listing(scratch_ / "out").empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(Listing(scratch_ / "out").empty());
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_TRUE(Listing(scratch_ / "out").empty());
  }
}

// A pattern takes one argument: the book folder after it is not swallowed as another.
TEST_F(BuildToolTest, AnExcludePatternTakesOneArgument) {
  WriteBook(scratch_ / "book", FixtureBook());
  WriteText(scratch_ / "book" / "art.psd", "x");
  const ToolResult result =
      RunTool(kTool,
              {"build", "--exclude", "*.psd", (scratch_ / "book").string(), "--main", "index.html",
               "--launcher", (scratch_ / "stub.exe").string(), "-o", Output().string()},
              scratch_);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("left out art.psd (--exclude *.psd)\n"), std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace bookpack::testing
