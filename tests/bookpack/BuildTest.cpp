// bookpack build: the sample book, byte-exact layout, determinism, every refusal leaving
// nothing behind, the warnings, and an interrupted run.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/bookpack/ExpectedPackage.h"
#include "tools/bookpack/book/NameRules.h"

namespace bookpack::testing {
namespace {

const fs::path kTool = BOOKPACK_EXE;
using book::testing::TestBook;

class BuildTest : public ::testing::Test {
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

TEST_F(BuildTest, SampleBookListsEveryFileWithItsSize) {
  const ToolResult build = Build(SAMPLE_BOOK, {"--strict"});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  EXPECT_EQ(build.err, "");  // the sample book draws no warning, and passes --strict
  EXPECT_NE(build.out.find("book.exe: 0 problems, 0 warnings\n"), std::string::npos) << build.out;
  const ToolResult list = RunTool(kTool, {"list", Output().string(), "--json"}, scratch_);
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const auto json = nlohmann::json::parse(list.out);
  EXPECT_EQ(json["header"]["mainFile"], "index.html");
  EXPECT_EQ(json["header"]["runDirect"], 0);
  EXPECT_EQ(json["header"]["tableOffset"], stub_.size());
  std::vector<std::string> packed;
  for (const auto& entry : json["entries"]) {
    const std::string name = entry["name"];
    packed.push_back(name);
    EXPECT_EQ(entry["size"], fs::file_size(OnDisk(SAMPLE_BOOK, name))) << name;
  }
  std::vector<std::string> onDisk;
  for (const auto& e : fs::recursive_directory_iterator(SAMPLE_BOOK)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().lexically_relative(SAMPLE_BOOK).generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    onDisk.push_back(name);
  }
  std::sort(onDisk.begin(), onDisk.end());
  EXPECT_EQ(packed, onDisk);
  EXPECT_LT(fs::file_size(Output()), 200u * 1024);
  EXPECT_EQ(RunTool(kTool, {"verify", Output().string()}, scratch_).exitCode, 0);
}

TEST_F(BuildTest, LayoutMatchesTheFormatWriterByteForByte) {
  WriteBook(scratch_ / "book", FixtureBook());
  struct Case {
    std::vector<std::string> extra;
    bool runDirect;
    std::optional<std::string> id;
  };
  const std::vector<Case> cases = {
      {{}, false, std::nullopt},
      {{"--run-direct"}, true, std::nullopt},
      {{"--id", "0123456789ABCDEF0123456789abcdef"}, false, "0123456789abcdef0123456789abcdef"},
  };
  for (const Case& c : cases) {
    const ToolResult build = Build(scratch_ / "book", c.extra);
    ASSERT_EQ(build.exitCode, 0) << build.err;
    EXPECT_EQ(ReadBytes(Output()),
              ExpectedPackage(stub_, FixtureBook(), "index.html", c.runDirect, c.id))
        << "options: " << (c.extra.empty() ? "none" : c.extra[0]);
  }
}

// Files are read in pieces of 1 MiB, small ones gathered several to a buffer beside their
// names, and written from there with many pieces to a system call: sizes on either side of a
// piece, a name too long to sit beside a nearly full piece, enough small files to fill
// several buffers, and more tiny files in one buffer than one call takes must all come out
// byte for byte.
TEST_F(BuildTest, FilesAroundTheReadPieceSizeKeepTheirBytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  auto pattern = [](size_t size, unsigned seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<unsigned char>((i * 131 + seed * 7 + (i >> 11)) & 0xFF);
    return bytes;
  };
  const std::vector<FixtureFile> fixture = FixtureBook();
  const auto page = std::find_if(fixture.begin(), fixture.end(),
                                 [](const FixtureFile& f) { return f.name == "index.html"; });
  ASSERT_NE(page, fixture.end());
  std::vector<FixtureFile> files = {
      *page,
      {"big\\just-under.bin", pattern(kMiB - 1, 2)},
      {"big\\exactly.bin", pattern(kMiB, 3)},
      {"big\\just-over.bin", pattern(kMiB + 1, 4)},
      {"big\\several.bin", pattern(5 * kMiB / 2, 5)},
      {"big\\" + std::string(140, 'n') + ".bin", pattern(kMiB - 50, 6)},
  };
  for (unsigned i = 0; i < 700; ++i) {
    files.push_back(
        {"small\\f" + std::to_string(1000 + i) + ".txt", pattern(1 + (i * 977) % 6000, 10 + i)});
  }
  for (unsigned i = 0; i < 1500; ++i) {
    files.push_back({"tiny\\t" + std::to_string(1000 + i), pattern(1 + i % 40, i)});
  }
  WriteBook(scratch_ / "book", files);
  const ToolResult build = Build(scratch_ / "book");
  ASSERT_EQ(build.exitCode, 0) << build.err;
  EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, files, "index.html", false));
}

TEST_F(BuildTest, SameBookGivesSameBytesWhateverTheCreationOrder) {
  std::vector<FixtureFile> files = FixtureBook();
  WriteBook(scratch_ / "first", files);
  std::reverse(files.begin(), files.end());
  WriteBook(scratch_ / "second", files);
  ASSERT_EQ(Build(scratch_ / "first").exitCode, 0);
  const Bytes first = ReadBytes(Output());
  ASSERT_EQ(Build(scratch_ / "first").exitCode, 0);
  EXPECT_EQ(ReadBytes(Output()), first);
  ASSERT_EQ(Build(scratch_ / "second").exitCode, 0);
  EXPECT_EQ(ReadBytes(Output()), first);
  // A changed byte gives another book id.
  WriteText(scratch_ / "second" / "Zebra.css", "body { color: white }");
  ASSERT_EQ(Build(scratch_ / "second").exitCode, 0);
  EXPECT_NE(ReadBytes(Output()), first);
}

TEST_F(BuildTest, ReplacesAnOlderOutput) {
  WriteBook(scratch_ / "book", FixtureBook());
  WriteText(Output(), "an older book");
  ASSERT_EQ(Build(scratch_ / "book").exitCode, 0);
  EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, FixtureBook(), "index.html", false));
  EXPECT_EQ(Listing(scratch_ / "out"), std::vector<std::string>{"book.exe"});
}

struct Refusal {
  std::string label;
  std::vector<FixtureFile> files;  // written into the book folder ("\" as separator)
  std::vector<std::string> extra;  // further options
  std::string message;             // expected in standard error
  std::function<void(const fs::path&)> prepare = [](const fs::path& book) {
    fs::create_directories(book);
  };
  std::string stub = "stub.exe";  // in the scratch folder
};

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }
const Bytes kPage = Text("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">");

TEST_F(BuildTest, RefusesWithAMessageAndLeavesNothingBehind) {
  const std::string longName(201, 'x');
  const std::vector<Refusal> cases = {
      {"missing folder", {}, {}, "no such book folder", [](const fs::path&) {}},
      {"no files",
       {},
       {},
       "holds no files",
       [](const fs::path& book) { fs::create_directories(book / "empty-folder"); }},
      {"main file absent", {{"other.html", kPage}}, {}, "index.html: the main file is not among"},
      {"empty main file",
       {{"index.html", {}}, {"a.html", kPage}},
       {},
       "index.html: the main file is empty"},
      {"question mark",
       {{"index.html", kPage}, {"what?.html", kPage}},
       {},
       "what?.html: holds the character '?'"},
      {"star", {{"index.html", kPage}, {"a*b.png", kPage}}, {}, "holds the character '*'"},
      {"device name",
       {{"index.html", kPage}, {"CON.txt", kPage}},
       {},
       "reserved device name \"CON.txt\""},
      {"device folder",
       {{"index.html", kPage}, {"lpt1\\a.png", kPage}},
       {},
       "reserved device name \"lpt1\""},
      {"trailing dot", {{"index.html", kPage}, {"notes.", kPage}}, {}, "ends in a dot or a space"},
      {"trailing space",
       {{"index.html", kPage}, {"pics \\a.png", kPage}},
       {},
       "\"pics \", which ends in a dot or a space"},
      {"case collision",
       {{"index.html", kPage}, {"Page.html", kPage}, {"page.html", kPage}},
       {},
       "only in letter case"},
      {"file and folder",
       {{"index.html", kPage}, {"Img", kPage}, {"img\\a.png", kPage}},
       {},
       "needs a folder of that name"},
      {"path too long", {{"index.html", kPage}, {longName, kPage}}, {}, "over the 259"},
      {"backslash inside",
       {{"index.html", kPage}},
       {},
       "inside a file or folder name",
       [](const fs::path& book) { WriteBytes(book / "a\\b.html", kPage); }},
      {"not ascii",
       {{"index.html", kPage}},
       {},
       "caf\xc3\xa9.html: holds \"\xc3\xa9\" (U+00E9); a book's file and folder names may hold "
       "only printable ASCII",
       [](const fs::path& book) { WriteBytes(book / "caf\xc3\xa9.html", kPage); }},
      {"control character",
       {{"index.html", kPage}, {"tab\there.html", kPage}},
       {},
       "tab\\x09here.html: holds the control character U+0009"},
      {"missing stub",
       {{"index.html", kPage}},
       {},
       "missing.exe: launcher stub not found",
       [](const fs::path& book) { fs::create_directories(book); },
       "missing.exe"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path book = scratch_ / ("book-" + std::to_string(&c - cases.data()));
    c.prepare(book);
    for (const FixtureFile& f : c.files) WriteBytes(OnDisk(book, f.name), f.data);
    const ToolResult result = Build(book, c.extra, c.stub);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.err.rfind("bookpack: ", 0), 0u) << result.err;
    EXPECT_TRUE(Listing(scratch_ / "out").empty());
  }
}

TEST_F(BuildTest, RefusesA2GiBPackageBeforeWritingAnything) {
  fs::create_directories(scratch_ / "big");
  WriteBytes(scratch_ / "big" / "index.html", kPage);
  {  // sparse: takes no disk space, and the size check must come before any reading
    std::ofstream touch(scratch_ / "big" / "movie.bin");
  }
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
  const std::vector<Case> cases = {
      {"index.html",
       Text("<html><head><title>old</title></head></html>"),
       {},
       "add this line to its <head>: <meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"},
      {"Book.XHTML", Text("<html/>"), {}, "has no X-UA-Compatible meta tag"},
      {"book.opf", Text("<package/>"), {"--run-direct"}, "is an .opf book"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main);
    const fs::path book = scratch_ / ("warn-" + std::to_string(&c - cases.data()));
    WriteBytes(book / c.main, c.data);
    std::vector<std::string> args = {"build", book.string(),    "--main",
                                     c.main,  "--launcher",     (scratch_ / "stub.exe").string(),
                                     "-o",    Output().string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    fs::create_directories(Output().parent_path());
    const ToolResult result = RunTool(kTool, args, scratch_);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("bookpack: degrades: " + c.main), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.warning), std::string::npos) << result.err;
    EXPECT_TRUE(fs::exists(Output()));
  }
}

// Page findings are warnings: the book is built, byte for byte as without them, unless
// --strict refuses it for a finding that breaks a page; one that only degrades passes.
TEST_F(BuildTest, PageWarningsBuildTheSameBytesAndStrictRefusesWhatBreaks) {
  const std::vector<FixtureFile> files = {
      {"index.html",
       Text("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"
            "<script src=\"../../lib/turn.js\"></script><img src=\"https://img.example/a.png\">"
            "<a href=\"https://example.org/\">publisher</a>")},
      {"pages\\one.html",
       Text("<html><!-- <meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"> --></html>")},
  };
  WriteBook(scratch_ / "book", files);
  ToolResult result = Build(scratch_ / "book");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, files, "index.html", false, std::nullopt));
  const std::string breaking =
      "bookpack: breaks: index.html: <script src=\"../../lib/turn.js\"> leads out of the book "
      "folder";
  const std::vector<std::string> degrading = {
      "bookpack: degrades: index.html: <img src=\"https://img.example/a.png\"> is fetched from "
      "the web",
      "bookpack: degrades: pages\\one.html: has its X-UA-Compatible meta tag only inside a "
      "comment"};
  EXPECT_EQ(result.err.find(breaking), 0u) << "what breaks comes first: " << result.err;
  for (const std::string& w : degrading)
    EXPECT_NE(result.err.find(w), std::string::npos) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 3) << result.err;
  // The last line counts them by severity and says what the main page's reader sees.
  EXPECT_NE(result.out.find(": 0 problems, 3 warnings (breaks: 1, degrades: 2); readers will see "
                            "a blank or broken book: on its main page index.html, <script "
                            "src=\"../../lib/turn.js\"> leads out of the book folder, where the "
                            "reader has no such file\n"),
            std::string::npos)
      << result.out;

  fs::remove(Output());
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--strict"}, {"--strict", "-q"}}) {
    result = Build(scratch_ / "book", extra);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(breaking), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("bookpack: --strict: 1 finding breaks a page in the reader's window; "
                              "nothing was written"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(Listing(scratch_ / "out").empty());
  }

  // Only what degrades: --strict builds it, and says what it found.
  WriteText(scratch_ / "book" / "index.html",
            "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"><img "
            "src=\"https://img.example/a.png\"><img src=\"gone.png\">");
  result = Build(scratch_ / "book", {"--strict"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  for (const std::string& w : degrading)
    EXPECT_NE(result.err.find(w), std::string::npos) << result.err;
  EXPECT_NE(result.out.find(": 0 problems, 3 warnings (breaks: 0, degrades: 3)\n"),
            std::string::npos)
      << result.out;
  EXPECT_TRUE(fs::exists(Output()));
}

TEST_F(BuildTest, FindsTheInstalledStubWithoutLauncherOption) {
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
TEST_F(BuildTest, AnythingUnreadableFailsTheBuildWithItsReason) {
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

// The output replaces whatever stands at its path; the book's own files and the launcher
// must never be that.
TEST_F(BuildTest, RefusesAnOutputThatWouldHitAnInput) {
  WriteBook(scratch_ / "book", FixtureBook());
  const Bytes page = ReadBytes(scratch_ / "book" / "index.html");
  struct Case {
    std::string output;
    std::string message;
  };
  const std::vector<Case> cases = {
      {(scratch_ / "book" / "index.html").string(), "lies inside the book folder"},
      {(scratch_ / "book" / "pages" / "new.exe").string(), "lies inside the book folder"},
      {(scratch_ / "out" / ".." / "book" / "book.exe").string(), "lies inside the book folder"},
      {(scratch_ / "stub.exe").string(), "is the launcher stub"},
      {"-", "cannot be written to standard output"},
      {(scratch_ / "out").string(), "is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const ToolResult result =
        RunTool(kTool,
                {"build", (scratch_ / "book").string(), "--main", "index.html", "--launcher",
                 (scratch_ / "stub.exe").string(), "-o", c.output},
                scratch_);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(ReadBytes(scratch_ / "book" / "index.html"), page);
    EXPECT_EQ(ReadBytes(scratch_ / "stub.exe"), stub_);
    EXPECT_EQ(Listing(scratch_ / "book").size(), 8u);  // the five files and three folders
    EXPECT_FALSE(fs::exists(scratch_ / "-"));
  }
}

TEST_F(BuildTest, RefusesAFileThatIsNoLauncher) {
  TestBook carrier;
  carrier.prefix = MinimalLauncher();
  struct Case {
    std::string label;
    Bytes stub;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"empty file", {}, "it is empty"},
      {"web page", book::testing::ToBytes("<html><body>not a program</body></html>"),
       "it is not a Windows executable (it does not begin with \"MZ\")"},
      {"no PE header", book::testing::ToBytes("MZ and nothing more, not even a PE header"),
       "no PE header"},
      {"book", KeyedPackage(carrier), "already carries a book"},
      {"ARM executable", MinimalLauncher({.machine = 0x01C4}), "for machine 0x01C4"},
      {"DLL", MinimalLauncher({.characteristics = 0x2102}), "is a DLL"},
      {"console program", MinimalLauncher({.subsystem = 3}), "not a windowed Windows program"},
  };
  WriteBook(scratch_ / "book", FixtureBook());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBytes(scratch_ / "wrong.exe", c.stub);
    const ToolResult result = Build(scratch_ / "book", {}, "wrong.exe");
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(
        result.err.find((scratch_ / "wrong.exe").string() + " cannot serve as the launcher: "),
        std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(Listing(scratch_ / "out").empty());
  }
  // Both launchers serve, and the summary says which one was used.
  for (const auto& [machine, kind] :
       {std::pair{uint16_t{0x014C}, "32-bit"}, std::pair{uint16_t{0x8664}, "64-bit"}}) {
    WriteBytes(scratch_ / "right.exe", MinimalLauncher({.machine = machine}));
    const ToolResult result = Build(scratch_ / "book", {}, "right.exe");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(std::string(", ") + kind + " launcher 1.2.3.4 " +
                              (scratch_ / "right.exe").string() + "\n"),
              std::string::npos)
        << result.out;
  }
}

// The temporary output is made exclusively: something already standing at its name is
// neither followed nor truncated. The shell plants a link at the name of its own process,
// which exec hands on to the tool.
TEST_F(BuildTest, NeverWritesThroughALinkPlantedAtTheTemporaryName) {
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

TEST_F(BuildTest, MessagesNameTheUsersPathAndTheSystemsReason) {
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

// The book is a program: it keeps the launcher's permission bits, as a copy would.
TEST_F(BuildTest, OutputKeepsTheLaunchersMode) {
  WriteBook(scratch_ / "book", FixtureBook());
  const mode_t mask = umask(022);
  for (const fs::perms mode : {fs::perms(0755), fs::perms(0750), fs::perms(0644)}) {
    fs::permissions(scratch_ / "stub.exe", mode);
    fs::remove(Output());
    ASSERT_EQ(Build(scratch_ / "book").exitCode, 0);
    EXPECT_EQ(fs::status(Output()).permissions(), mode) << std::oct << static_cast<int>(mode);
  }
  umask(mask);
}

// -q prints errors only: a book that draws warnings is built in silence.
TEST_F(BuildTest, QuietPrintsNothingButErrors) {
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

std::vector<std::string> PackedNames(const fs::path& tool, const fs::path& book,
                                     const ScratchFolder& scratch) {
  const ToolResult list = RunTool(tool, {"list", book.string(), "--json"}, scratch);
  std::vector<std::string> names;
  const auto json = nlohmann::json::parse(list.out);
  for (const auto& entry : json["entries"]) names.push_back(entry["name"]);
  return names;
}

TEST_F(BuildTest, LeavesOutJunkAndWhatThePublisherExcludes) {
  const std::vector<FixtureFile> junk = {
      {".git\\HEAD", Text("ref")},
      {".git\\objects\\ab\\cd", Text("blob")},
      {".svn\\entries", Text("12")},
      {"pages\\.hg\\store", Text("x")},
      {"CVS\\Root", Text("x")},
      {".DS_Store", Text("x")},
      {"pages\\._one.html", Text("x")},
      {"Thumbs.db", Text("x")},
      {"images\\THUMBS.DB", Text("x")},
      {"desktop.ini", Text("x")},
      {"index.html~", Text("x")},
      {".index.html.swp", Text("x")},
      {"#index.html#", Text("x")},
      {".#index.html", Text("x")},
      {".htaccess", Text("x")},
      {"drafts\\new.html", Text("x")},
      {"images\\art\\cover.psd", Text("x")},
      {"pages\\old\\a\\b.html", Text("x")},
  };
  std::vector<std::string> book;
  for (const FixtureFile& f : FixtureBook()) book.push_back(f.name);
  WriteBook(scratch_ / "book", FixtureBook());
  WriteBook(scratch_ / "book", junk);
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> alsoPacked;
    std::vector<std::string> leftOut;  // lines expected in the report
    std::string warning = "";          // and on standard error
  };
  const std::vector<Case> cases = {
      {{"--exclude", "drafts", "--exclude", "*.psd", "--exclude", "pages/old/**"},
       {},
       {"left out .git\\ (version control)", "left out pages\\.hg\\ (version control)",
        "left out CVS\\ (version control)", "left out images\\THUMBS.DB (system file)",
        "left out #index.html# (editor backup)",
        "left out .htaccess (hidden; --include-hidden keeps it)",
        "left out drafts\\ (--exclude drafts)", "left out images\\art\\cover.psd (--exclude *.psd)",
        "left out pages\\old\\a\\ (--exclude pages/old/**)"}},
      {{"--include-hidden", "--exclude", "/drafts/", "--exclude", "images/*/*.psd", "--exclude",
        "pages/old"},
       {".htaccess"},
       {"left out .git\\ (version control)", "left out .DS_Store (system file)"}},
      // "\\" as the tool prints names; a pattern that leaves nothing out is named
      {{"--exclude", "drafts", "--exclude", "*.psd", "--exclude", "pages\\old\\**", "--exclude",
        "*.PSDX"},
       {},
       {"left out pages\\old\\a\\ (--exclude pages\\old\\**)"},
       "bookpack: degrades: --exclude *.PSDX: matches no file or folder of the book"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    const ToolResult result = Build(scratch_ / "book", c.options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> expected = book;
    expected.insert(expected.end(), c.alsoPacked.begin(), c.alsoPacked.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(PackedNames(kTool, Output(), scratch_), expected);
    for (const std::string& line : c.leftOut) {
      EXPECT_NE(result.out.find(line + "\n"), std::string::npos) << line << "\n" << result.out;
    }
    if (c.warning.empty()) {
      EXPECT_EQ(result.err.find("--exclude"), std::string::npos) << result.err;
    } else {
      EXPECT_NE(result.err.find(c.warning), std::string::npos) << result.err;
    }
  }
  // A pattern takes one argument: the book folder after it is not swallowed as another.
  const ToolResult result =
      RunTool(kTool,
              {"build", "--exclude", "*.psd", (scratch_ / "book").string(), "--main", "index.html",
               "--launcher", (scratch_ / "stub.exe").string(), "-o", Output().string()},
              scratch_);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("(--exclude *.psd)"), std::string::npos) << result.out;
}

// An empty file is left out with one warning (grouped with the others), and a page naming it
// gets the missing-file finding; errors come first, in the book's order, before every warning.
TEST_F(BuildTest, EmptyFilesAreLeftOutAndErrorsComeFirstInTheBooksOrder) {
  std::vector<FixtureFile> files = {
      {"index.html", Text("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"><img "
                          "src=\"images/e0.png\">")}};
  for (int i = 0; i < 5; ++i) files.push_back({"images\\e" + std::to_string(i) + ".png", {}});
  WriteBook(scratch_ / "book", files);
  ToolResult result = Build(scratch_ / "book");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(PackedNames(kTool, Output(), scratch_), std::vector<std::string>{"index.html"});
  EXPECT_EQ(result.err,
            "bookpack: degrades: images\\e0.png: is empty, and a package cannot carry an empty "
            "file: it is left out\n"
            "bookpack: degrades: images\\e1.png: is empty, and a package cannot carry an empty "
            "file: it is left out\n"
            "bookpack: degrades: images\\e2.png: is empty, and a package cannot carry an empty "
            "file: it is left out\n"
            "bookpack: degrades: ... and 2 more findings of this kind (empty-file)\n"
            "bookpack: degrades: index.html: <img src=\"images/e0.png\"> names "
            "\"images\\e0.png\", which is not a file of the book (it is empty, and a package "
            "cannot carry an empty file: give it its content) (line 1, column 54)\n");

  // Two refused names: both errors first, in the book's order, and the warnings after them.
  WriteBytes(scratch_ / "book" / "b?.html", Text("x"));
  WriteBytes(scratch_ / "book" / "a*.html", Text("x"));
  fs::remove(Output());
  result = Build(scratch_ / "book");
  EXPECT_EQ(result.exitCode, 1);
  const size_t a = result.err.find("error: a*.html");
  const size_t b = result.err.find("error: b?.html");
  const size_t warning = result.err.find("degrades: ");
  EXPECT_LT(a, b) << result.err;
  EXPECT_LT(b, warning) << result.err;
  EXPECT_NE(warning, std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(Output()));
}

// A Linux name need not be UTF-8; shown on a terminal it must neither garble the line nor
// send a control sequence. Non-ASCII names draw one message that says what a name may hold.
TEST_F(BuildTest, RefusedNamesAreShownSafelyAndOnce) {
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
TEST_F(BuildTest, InterruptedRunLeavesNothingBehind) {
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

}  // namespace
}  // namespace bookpack::testing
