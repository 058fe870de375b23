// bookpack build: the sample book, byte-exact layout, determinism, every refusal leaving
// nothing behind, the warnings, and an interrupted run.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "ExpectedPackage.h"

namespace bookpack::testing {
namespace {

// The path comes from a build-time macro, so the tests run the built program as a separate process
// and judge it by exit code, output text and files.
const fs::path kTool = BOOKPACK_EXE;

// Gives a test its own scratch folder and launcher stub. Build() writes to the path that Output()
// returns, so a test runs the tool first and then inspects that file, or lists the "out" folder to
// see that nothing was left in it.
class BuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten arbitrary bytes, with a zero and 0xFF among them, so a copy that treated the stub as
    // text would show up in the byte comparisons.
    stub_ = {'M', 'Z', 0, 1, 2, 0xFF, 'S', 'T', 'U', 'B'};
    WriteBytes(scratch_ / "stub.exe", stub_);
  }
  // Runs "bookpack build" with index.html as the main file. `extra` is appended after the fixed
  // options, and `stub` is a file name inside the scratch folder, which lets a test point at a
  // stub that does not exist. Tests that need another main file put their arguments together
  // themselves.
  ToolResult Build(const fs::path& book, std::vector<std::string> extra = {},
                   const std::string& stub = "stub.exe") {
    std::vector<std::string> args = {"build", book.string(), "--main", "index.html", "--launcher",
                                     (scratch_ / stub).string(), "-o",
                                     (scratch_ / "out" / "book.exe").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    // Made before the tool runs, so the folder can be listed even after a refusal that wrote
    // nothing.
    fs::create_directories(scratch_ / "out");
    return RunTool(kTool, args, scratch_);
  }
  fs::path Output() const { return scratch_ / "out" / "book.exe"; }

  ScratchFolder scratch_;
  Bytes stub_;
};

TEST_F(BuildTest, SampleBookListsEveryFileWithItsSize) {
  const ToolResult build = Build(SAMPLE_BOOK);
  ASSERT_EQ(build.exitCode, 0) << build.err;
  EXPECT_EQ(build.err, "");  // the sample book draws no warning
  // A second run of the tool reads the finished package back, so this checks what was stored and
  // not what the build reported.
  const ToolResult list = RunTool(kTool, {"list", Output().string(), "--json"}, scratch_);
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const auto json = nlohmann::json::parse(list.out);
  EXPECT_EQ(json["header"]["mainFile"], "index.html");
  EXPECT_EQ(json["header"]["runDirect"], 0);
  // The table starts right behind the stub: with the ten stub bytes the offset is 10.
  EXPECT_EQ(json["header"]["tableOffset"], stub_.size());
  std::vector<std::string> packed;
  for (const auto& entry : json["entries"]) {
    const std::string name = entry["name"];
    packed.push_back(name);
    EXPECT_EQ(entry["size"], fs::file_size(OnDisk(SAMPLE_BOOK, name))) << name;
  }
  std::vector<std::string> onDisk;
  // The iterator's order is unspecified and it also yields folders, which have no entry in the
  // package. The names found are therefore filtered and later sorted, while `packed` keeps the
  // package's own order; the comparison thus also proves that the entries are stored sorted.
  for (const auto& e : fs::recursive_directory_iterator(SAMPLE_BOOK)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().lexically_relative(SAMPLE_BOOK).generic_string();
    // Must happen before the sort, because the two separators sort differently: "a/b" comes before
    // "a0", but "a\b" comes after it.
    std::replace(name.begin(), name.end(), '/', '\\');
    onDisk.push_back(name);
  }
  std::sort(onDisk.begin(), onDisk.end());
  EXPECT_EQ(packed, onDisk);
  EXPECT_LT(fs::file_size(Output()), 200u * 1024);
  EXPECT_EQ(RunTool(kTool, {"verify", Output().string()}, scratch_).exitCode, 0);
}

// Compares the whole output with a package built independently from the same files, so a wrong
// offset, key, id or flag fails here. The cases share one output path, so the later ones also
// write over the package before them.
TEST_F(BuildTest, LayoutMatchesTheFormatWriterByteForByte) {
  WriteBook(scratch_ / "book", FixtureBook());
  struct Case {
    std::vector<std::string> extra;
    bool runDirect;
    // Without a value, ExpectedPackage derives the id by hashing the names, lengths and contents
    // of the sorted files.
    std::optional<std::string> id;
  };
  // The last case passes an id with upper-case digits and expects it stored in lower case:
  // "ABCDEF" becomes "abcdef".
  const std::vector<Case> cases = {
      {{}, false, std::nullopt},
      {{"--run-direct"}, true, std::nullopt},
      {{"--id", "0123456789ABCDEF0123456789abcdef"}, false, "0123456789abcdef0123456789abcdef"},
  };
  for (const Case& c : cases) {
    const ToolResult build = Build(scratch_ / "book", c.extra);
    ASSERT_EQ(build.exitCode, 0) << build.err;
    EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, FixtureBook(), "index.html", c.runDirect, c.id))
        << "options: " << (c.extra.empty() ? "none" : c.extra[0]);
  }
}

TEST_F(BuildTest, SameBookGivesSameBytesWhateverTheCreationOrder) {
  std::vector<FixtureFile> files = FixtureBook();
  WriteBook(scratch_ / "first", files);
  // Creating the files in reverse may change the order in which the file system lists them; equal
  // output then shows that the tool does not depend on that order.
  std::reverse(files.begin(), files.end());
  WriteBook(scratch_ / "second", files);
  ASSERT_EQ(Build(scratch_ / "first").exitCode, 0);
  const Bytes first = ReadBytes(Output());
  // The same folder again, now over an existing output: nothing that varies between runs, such as
  // a time, may enter the package.
  ASSERT_EQ(Build(scratch_ / "first").exitCode, 0);
  EXPECT_EQ(ReadBytes(Output()), first);
  ASSERT_EQ(Build(scratch_ / "second").exitCode, 0);
  EXPECT_EQ(ReadBytes(Output()), first);
  // A changed byte gives another book id.
  WriteText(scratch_ / "second" / "Zebra.css", "body { color: white }");
  // "white" is as long as "black", so sizes and offsets stay as they were and the difference comes
  // from the content and what is hashed from it.
  ASSERT_EQ(Build(scratch_ / "second").exitCode, 0);
  EXPECT_NE(ReadBytes(Output()), first);
}

TEST_F(BuildTest, ReplacesAnOlderOutput) {
  WriteBook(scratch_ / "book", FixtureBook());
  WriteText(Output(), "an older book");
  ASSERT_EQ(Build(scratch_ / "book").exitCode, 0);
  EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, FixtureBook(), "index.html", false));
  // An exact listing, so a temporary file left beside the finished book would fail the test.
  EXPECT_EQ(Listing(scratch_ / "out"), std::vector<std::string>{"book.exe"});
}

// One row of the refusal table. The rows are filled by position, so a row that sets `stub` has to
// spell out `prepare` too, even when it wants the default.
struct Refusal {
  std::string label;
  std::vector<FixtureFile> files;  // written into the book folder ("\" as separator)
  std::vector<std::string> extra;  // further options
  std::string message;             // expected in standard error
  // Runs before `files` are written. Rows replace the default to leave the folder missing, to add
  // an empty subfolder, or to create a file name that OnDisk() would split at the backslash.
  std::function<void(const fs::path&)> prepare = [](const fs::path& book) {
    fs::create_directories(book);
  };
  std::string stub = "stub.exe";  // in the scratch folder
};

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }
// Carries the X-UA-Compatible tag, so a refused book does not draw the old-mode warning as well.
const Bytes kPage = Text("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">");

TEST_F(BuildTest, RefusesWithAMessageAndLeavesNothingBehind) {
  // 201 characters is itself below the 259 in the message, so the limit must count more than the
  // name inside the book. It is also short enough for common host file systems to create the file.
  const std::string longName(201, 'x');
  const std::vector<Refusal> cases = {
      {"missing folder", {}, {}, "no such book folder", [](const fs::path&) {}},
      {"no files", {}, {}, "holds no files",
       [](const fs::path& book) { fs::create_directories(book / "empty-folder"); }},
      {"main file absent", {{"other.html", kPage}}, {}, "index.html: the main file is not among"},
      {"empty file", {{"index.html", kPage}, {"empty.css", {}}}, {}, "empty.css: is empty"},
      {"question mark", {{"index.html", kPage}, {"what?.html", kPage}}, {}, "what?.html: holds the character '?'"},
      {"star", {{"index.html", kPage}, {"a*b.png", kPage}}, {}, "holds the character '*'"},
      {"device name", {{"index.html", kPage}, {"CON.txt", kPage}}, {}, "reserved device name \"CON.txt\""},
      {"device folder", {{"index.html", kPage}, {"lpt1\\a.png", kPage}}, {}, "reserved device name \"lpt1\""},
      {"trailing dot", {{"index.html", kPage}, {"notes.", kPage}}, {}, "ends in a dot or a space"},
      {"trailing space", {{"index.html", kPage}, {"pics \\a.png", kPage}}, {}, "\"pics \", which ends in a dot or a space"},
      {"case collision", {{"index.html", kPage}, {"Page.html", kPage}, {"page.html", kPage}}, {}, "only in letter case"},
      {"file and folder", {{"index.html", kPage}, {"Img", kPage}, {"img\\a.png", kPage}}, {}, "needs a folder of that name"},
      {"path too long", {{"index.html", kPage}, {longName, kPage}}, {}, "over the 259"},
      {"backslash inside", {{"index.html", kPage}}, {}, "inside a file or folder name",
       [](const fs::path& book) { WriteBytes(book / "a\\b.html", kPage); }},
      {"not ascii", {{"index.html", kPage}}, {}, "not printable ASCII",
       [](const fs::path& book) { WriteBytes(book / "caf\xc3\xa9.html", kPage); }},
      {"control character", {{"index.html", kPage}, {"tab\there.html", kPage}}, {}, "byte 0x09"},
      {"missing stub", {{"index.html", kPage}}, {}, "missing.exe: launcher stub not found",
       [](const fs::path& book) { fs::create_directories(book); }, "missing.exe"},
  };
  // The two letter-case rows need a host file system that tells case apart; elsewhere "page.html"
  // would land on "Page.html" and no collision would exist.
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.label);
    // The row's index, taken from its address, gives it a folder of its own. This works only while
    // `c` is a reference into `cases`; a copy would have an unrelated address.
    const fs::path book = scratch_ / ("book-" + std::to_string(&c - cases.data()));
    c.prepare(book);
    for (const FixtureFile& f : c.files) WriteBytes(OnDisk(book, f.name), f.data);
    const ToolResult result = Build(book, c.extra, c.stub);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // A search backwards from position 0 can match only there, so this means "starts with".
    EXPECT_EQ(result.err.rfind("bookpack: ", 0), 0u) << result.err;
    // The rows share this folder, so it must still be empty after all the rows before this one.
    EXPECT_TRUE(Listing(scratch_ / "out").empty());
  }
}

TEST_F(BuildTest, RefusesA2GiBPackageBeforeWritingAnything) {
  fs::create_directories(scratch_ / "big");
  WriteBytes(scratch_ / "big" / "index.html", kPage);
  {  // sparse: takes no disk space, and the size check must come before any reading
    // The stream closes at the end of the block, leaving an empty file for resize_file to
    // lengthen.
    std::ofstream touch(scratch_ / "big" / "movie.bin");
  }
  // The file alone is 2,147,482,548 bytes, 1100 short of 2 GiB. The stub adds 10 and the page 53,
  // which leaves 1037, so the limit is reached only if the package's own records are counted too.
  // The shift is done in 64 bits because 2^31 does not fit a signed int.
  fs::resize_file(scratch_ / "big" / "movie.bin", (int64_t{1} << 31) - 1100);
  const ToolResult result = Build(scratch_ / "big");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("must stay below 2 GiB"), std::string::npos) << result.err;
  EXPECT_TRUE(Listing(scratch_ / "out").empty());
}

TEST_F(BuildTest, WarnsButBuildsForAnOldModePageAndADirectOpfBook) {
  struct Case {
    std::string main;
    Bytes data;
    std::vector<std::string> extra;
    std::string warning;
  };
  // "Book.XHTML" shows that a page is recognised whatever the case of its extension. The .opf row
  // needs --run-direct, since its warning is about opening such a book directly.
  const std::vector<Case> cases = {
      {"index.html", Text("<html><head><title>old</title></head></html>"), {},
       "add this line to its <head>: <meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"},
      {"Book.XHTML", Text("<html/>"), {}, "has no X-UA-Compatible meta tag"},
      {"book.opf", Text("<package/>"), {"--run-direct"}, "is an .opf book"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main);
    const fs::path book = scratch_ / ("warn-" + std::to_string(&c - cases.data()));
    WriteBytes(book / c.main, c.data);
    // Put together here because Build() always names index.html as the main file.
    std::vector<std::string> args = {"build", book.string(), "--main", c.main, "--launcher",
                                     (scratch_ / "stub.exe").string(), "-o", Output().string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    fs::create_directories(Output().parent_path());
    const ToolResult result = RunTool(kTool, args, scratch_);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("bookpack: warning: " + c.main), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.warning), std::string::npos) << result.err;
    EXPECT_TRUE(fs::exists(Output()));
  }
}

TEST_F(BuildTest, FindsTheInstalledStubWithoutLauncherOption) {
  WriteBook(scratch_ / "book", FixtureBook());
  fs::create_directories(scratch_ / "out");
  fs::create_directories(scratch_ / "prefix" / "bin");
  // The tool is copied so that the test controls the folders around it: without --launcher the
  // stub is looked for in "share" beside the "bin" folder holding the program, and not in the
  // working folder.
  fs::copy_file(kTool, scratch_ / "prefix" / "bin" / "bookpack");
  const ToolResult missing = RunTool(scratch_ / "prefix" / "bin" / "bookpack",
                                     {"build", (scratch_ / "book").string(), "--main", "index.html",
                                      "-o", Output().string()},
                                     scratch_);
  EXPECT_EQ(missing.exitCode, 1);
  // The refusal has to name the place that was searched, so that a user can see where the stub
  // belongs.
  EXPECT_NE(missing.err.find("share/pagorin-quivo/launcher.exe"), std::string::npos) << missing.err;
  WriteBytes(scratch_ / "prefix" / "share" / "pagorin-quivo" / "launcher.exe", stub_);
  const ToolResult found = RunTool(scratch_ / "prefix" / "bin" / "bookpack",
                                   {"build", (scratch_ / "book").string(), "--main", "index.html",
                                    "-o", Output().string(), "--quiet"},
                                   scratch_);
  ASSERT_EQ(found.exitCode, 0) << found.err;
  EXPECT_EQ(found.out, "");
  // A stub found this way must give the same bytes as one named with --launcher.
  EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, FixtureBook(), "index.html", false));
}

// The signal is sent once the temporary file exists, that is in the middle of writing a
// book far too large to be finished by then.
TEST_F(BuildTest, InterruptedRunLeavesNothingBehind) {
  fs::create_directories(scratch_ / "big");
  WriteBytes(scratch_ / "big" / "index.html", kPage);
  {
    std::ofstream touch(scratch_ / "big" / "data.bin");
  }
  // 1 GiB stays under the size limit, so the build is accepted and gets as far as writing.
  fs::resize_file(scratch_ / "big" / "data.bin", int64_t{1} << 30);
  fs::create_directories(scratch_ / "out");
  const std::string tool = kTool.string(), book = (scratch_ / "big").string(),
                    stub = (scratch_ / "stub.exe").string(), out = Output().string();
  // Holds bare pointers into `tool` and `args`, so neither may change or go away before the spawn.
  // posix_spawn needs the closing null to find the end.
  std::vector<char*> argv;
  for (const std::string* a : {&tool}) argv.push_back(const_cast<char*>(a->c_str()));
  std::vector<std::string> args = {"build", book, "--main", "index.html", "--launcher", stub, "-o", out, "-q"};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // Started directly and not through RunTool, which returns only a finished result: the test needs
  // the process id while the tool is still running.
  ASSERT_EQ(posix_spawn(&child, tool.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every millisecond for the first file in the output folder, giving up after 30 seconds so
  // that a tool that writes nothing cannot hang the test.
  while (Listing(scratch_ / "out").empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(Listing(scratch_ / "out").empty());
  kill(child, SIGINT);
  int status = 0;
  // Waits for the process to end, so the listing below sees the final state of the folder.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The tool must catch the signal, clean up and exit by itself; death by the signal would fail
  // here. The code follows the shell convention of 128 plus the signal number, and SIGINT is 2,
  // hence 130.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_TRUE(Listing(scratch_ / "out").empty());
}

}  // namespace
}  // namespace bookpack::testing
