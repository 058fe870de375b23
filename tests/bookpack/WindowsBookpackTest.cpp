// bookpack.exe on Windows: identical package bytes, replacing an older output in place,
// refusals leaving nothing, contained extraction, and finding the installed stub.
#include <gtest/gtest.h>

#include "tests/bookpack/ExpectedPackage.h"
#include "tests/bookpack/ScriptBooks.h"
#include "platform/base/Handles.h"

namespace bookpack::testing {
namespace {

// The build tree's Linux paths, as the wine process sees them.
fs::path FromBuildTree(std::string path) {
  // With wine's Z: drive standing for the Linux root, "/build/bookpack.exe" comes out as
  // "Z:\build\bookpack.exe".
  std::replace(path.begin(), path.end(), '/', '\\');
  return fs::path("Z:" + path);
}

const fs::path kTool = FromBuildTree(BOOKPACK_EXE);
const fs::path kSampleBook = FromBuildTree(SAMPLE_BOOK);

// Gives each test its own scratch folder with a launcher stub on disk and an empty "out" folder.
// The stub's bytes also stay in stub_, so a test can work out the expected package from the same
// bytes that the tool read.
class WindowsBookpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(scratch_ / "stub.exe", stub_);
    // Listing iterates this folder and would throw if it were absent, even where a test expects no
    // output. RunTool puts its capture files in the scratch folder itself, so "out" shows just
    // what the tool left.
    fs::create_directories(scratch_ / "out");
  }
  // Returns the result unjudged, since some callers expect a refusal. Without withLauncher the
  // tool gets no --launcher and has to find a stub itself. Paths are passed through string() while
  // RunTool reads its arguments as UTF-8, so use this with ASCII paths; a test with other names
  // must build its own command line with Utf8.
  ToolResult Build(const fs::path& tool, const fs::path& book, bool withLauncher = true) {
    std::vector<std::string> args = {"build",      book.string(), "--main",
                                     "index.html", "-o",          Output().string()};
    if (withLauncher) {
      args.push_back("--launcher");
      args.push_back((scratch_ / "stub.exe").string());
    }
    return RunTool(tool, args, scratch_);
  }
  fs::path Output() const { return scratch_ / "out" / "book.exe"; }

  ScratchFolder scratch_;
  Bytes stub_ = MinimalLauncher();
};

TEST_F(WindowsBookpackTest, SameBytesAsTheLinuxToolAndReplacesAnOlderOutput) {
  WriteBook(scratch_ / "book", FixtureBook());
  // Any remainder of this text in the output would break the byte comparison below.
  WriteText(Output(), "an older book, to be replaced");
  const ToolResult result = Build(kTool, scratch_ / "book");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, FixtureBook(), "index.html", false));
  // The exact listing also rules out a temporary file left beside the finished book.
  EXPECT_EQ(Listing(scratch_ / "out"), std::vector<std::string>{"book.exe"});
}

TEST_F(WindowsBookpackTest, SampleBookVerifiesAndExtractsToTheSameFiles) {
  ASSERT_EQ(Build(kTool, kSampleBook).exitCode, 0);
  const ToolResult verify = RunTool(kTool, {"verify", Output().string()}, scratch_);
  EXPECT_EQ(verify.exitCode, 0) << verify.out;
  const ToolResult extract =
      RunTool(kTool, {"extract", Output().string(), (scratch_ / "copy").string()}, scratch_);
  ASSERT_EQ(extract.exitCode, 0) << extract.err;
  // Listing names folders as well as files, so this compares the whole tree; the loop below must
  // then skip folders before it compares contents.
  EXPECT_EQ(Listing(scratch_ / "copy"), Listing(kSampleBook));
  for (const std::string& name : Listing(kSampleBook)) {
    if (fs::is_regular_file(kSampleBook / name)) {
      EXPECT_EQ(ReadBytes(scratch_ / "copy" / name), ReadBytes(kSampleBook / name)) << name;
    }
  }
}

TEST_F(WindowsBookpackTest, RefusalsLeaveNothingBehind) {
  struct Case {
    std::string label;
    std::vector<FixtureFile> files;
    std::string message;
  };
  const Bytes page = {'<', 'p', '>'};
  const std::vector<Case> cases = {
      {"empty file", {{"index.html", page}, {"blank.css", {}}}, "blank.css: is empty"},
      {"main file absent", {{"cover.html", page}}, "the main file is not among"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The case's index in the vector names its folder: "book-0", then "book-1". In a shared folder
    // the first case's index.html would still be there for the second, which needs the main file
    // to be absent. The loop has to take c by reference for this pointer subtraction to work.
    const fs::path book = scratch_ / ("book-" + std::to_string(&c - cases.data()));
    WriteBook(book, c.files);
    const ToolResult result = Build(kTool, book);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(Listing(scratch_ / "out").empty());
  }
}

TEST_F(WindowsBookpackTest, ExtractRefusesNamesLeavingDir) {
  // In turn: a climb with a backslash, a climb from inside a subfolder, a path from the drive's
  // root, a path relative to drive C's current folder, and a reserved device name, which Windows
  // recognises despite the extension. For example, "a/../../evil.txt" enters "a", returns to "dir"
  // and then leaves it for the scratch folder.
  for (const std::string name :
       {"..\\evil.txt", "a/../../evil.txt", "\\evil.txt", "C:evil.txt", "pages\\NUL.txt"}) {
    SCOPED_TRACE(name);
    book::testing::TestBook book;
    // The harmless entry comes first, so the check that "dir" does not exist also shows that no
    // earlier entry stays behind when a later name is refused.
    book.entries = {{"index.html", book::testing::ToBytes("cover")},
                    {name, book::testing::ToBytes("evil")}};
    WriteBytes(scratch_ / "hostile.exe", book.Build());
    const ToolResult result = RunTool(
        kTool, {"extract", (scratch_ / "hostile.exe").string(), (scratch_ / "dir").string()},
        scratch_);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(fs::exists(scratch_ / "dir"));
    // This is where the two climbing names would land; for the others the exit code and the absent
    // "dir" have to tell.
    EXPECT_FALSE(fs::exists(scratch_ / "evil.txt"));
  }
}

TEST_F(WindowsBookpackTest, InstalledToolFindsItsStub) {
  WriteBook(scratch_ / "book", FixtureBook());
  // A copy outside the build tree, laid out as an installation, so that the stub has to be found
  // relative to the tool.
  const fs::path installed = scratch_ / "prefix" / "bin" / "bookpack.exe";
  fs::create_directories(installed.parent_path());
  fs::copy_file(kTool, installed);
  // This run must come before the stub is written: its failure shows that no other stub is picked
  // up, so the later success is due to the one under "share".
  const ToolResult missing = Build(installed, scratch_ / "book", false);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("no launcher stub found"), std::string::npos) << missing.err;
  WriteBytes(scratch_ / "prefix" / "share" / "pagorin-quivo" / "launcher.exe", stub_);
  const ToolResult found = Build(installed, scratch_ / "book", false);
  ASSERT_EQ(found.exitCode, 0) << found.err;
  EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, FixtureBook(), "index.html", false));
}

// A publisher's folder and book names in any script: the command line must reach the tool as
// Unicode. Greek letters are outside every Western ANSI code page, so the ANSI command line
// would turn them into "?".
TEST_F(WindowsBookpackTest, TakesUnicodeNamesFromTheCommandLine) {
  // The u8 literal makes the path from UTF-8 whatever the code page. Utf8 below keeps it so, where
  // string() would go through the narrow encoding and could lose the Greek letter.
  const fs::path book = scratch_.path() / u8"\u03ba-book";
  const fs::path output = scratch_.path() / "out" / u8"\u03bb-book.exe";
  WriteBook(book, FixtureBook());
  const ToolResult result = RunTool(kTool,
                                    {"build", Utf8(book), "--main", "index.html", "--launcher",
                                     Utf8(scratch_ / "stub.exe"), "-o", Utf8(output)},
                                    scratch_);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(output), ExpectedPackage(stub_, FixtureBook(), "index.html", false));
  EXPECT_NE(result.out.find("wrote " + Utf8(output) + ": 5 files"), std::string::npos)
      << result.out;
}

// The launcher writes entry names with the single-byte file functions, so a name byte above
// 0x7F means the ANSI code page's character; extract must give the file the same name.
TEST_F(WindowsBookpackTest, ExtractsNamesAsTheLauncherWould) {
  // One byte, 0xE9, not a UTF-8 sequence. The escape ends at the dot because that is no hex digit;
  // a letter from a to f there would be taken into it.
  const std::string name = "caf\xe9.html";
  book::testing::TestBook book;
  book.entries = {{"index.html", book::testing::ToBytes("cover")},
                  {name, book::testing::ToBytes("x")}};
  WriteBytes(scratch_ / "book.exe", KeyedPackage(book));
  const ToolResult result =
      RunTool(kTool, {"extract", Utf8(scratch_ / "book.exe"), Utf8(scratch_ / "dir")}, scratch_);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  fs::create_directories(scratch_ / "reference");
  // Joined as plain bytes, so that the name reaches CreateFileA unchanged.
  const std::string reference = (scratch_ / "reference").string() + "\\" + name;
  {
    // Windows itself converts the name here, so the test need not know which character the current
    // code page gives for the byte.
    const TKernelHandle file(
        CreateFileA(reference.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE);
  }
  // Takes the first entry, which works because the folder holds a single file. The wide name
  // avoids another conversion through the code page.
  const std::wstring expected =
      fs::directory_iterator(scratch_ / "reference")->path().filename().wstring();
  EXPECT_TRUE(fs::exists(scratch_ / "dir" / expected));
  // The cover and the one converted name; a second spelling of it would make three.
  EXPECT_EQ(Listing(scratch_ / "dir").size(), 2u);
}

// The page checks judge the book's names, not the disk they lie on: a reference in another
// letter case opens on Windows, and is still named, as it breaks where letter case counts.
TEST_F(WindowsBookpackTest, PageWarningsAsOnLinuxAndStrictRefuses) {
  // The strict run below expects exactly 2 warnings, one for the image and one for the web script,
  // so a change to this page that draws another also changes that count.
  const std::string page =
      "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"><img src=\"Images/Cat.png\">"
      "<script src=\"https://cdn.example/a.js\"></script>";
  WriteBook(scratch_ / "book", {{"index.html", Bytes(page.begin(), page.end())},
                                {"images\\cat.png", Bytes{'p', 'n', 'g'}}});
  ToolResult result = Build(kTool, scratch_ / "book");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> warnings = {
      "bookpack: warning: index.html: <img src=\"Images/Cat.png\"> names \"Images\\Cat.png\", "
      "which "
      "differs only in letter case from the book's \"images\\cat.png\"",
      "bookpack: warning: index.html: <script src=\"https://cdn.example/a.js\"> is fetched from "
      "the web"};
  for (const std::string& w : warnings)
    EXPECT_NE(result.err.find(w), std::string::npos) << result.err;
  const ToolResult verify = RunTool(kTool, {"verify", Output().string()}, scratch_);
  EXPECT_EQ(verify.exitCode, 0) << verify.out;
  // Drops the 10 characters of "bookpack: ", because verify's line is matched from "warning: " on,
  // and in its standard output, not in the error output as for build.
  EXPECT_NE(verify.out.find(warnings[0].substr(10)), std::string::npos) << verify.out;

  // The first build succeeded, so its book must go before an empty "out" can prove that --strict
  // wrote nothing.
  fs::remove(Output());
  result = RunTool(kTool,
                   {"build", (scratch_ / "book").string(), "--main", "index.html", "--launcher",
                    (scratch_ / "stub.exe").string(), "-o", Output().string(), "--strict"},
                   scratch_);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("--strict: the book drew 2 warnings; nothing was written"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(Listing(scratch_ / "out").empty());
}

// The script checks (Duktape's compiler built for Windows) draw the Linux tool's lines.
TEST_F(WindowsBookpackTest, ScriptWarningsAsOnLinux) {
  for (const ScriptBook& b : BlankPageScriptBooks()) {
    // Files of the previous round's book would otherwise be packed with this one. On the first
    // round there is nothing to remove, which is no error here or for the output below.
    fs::remove_all(scratch_ / "book");
    WriteBook(scratch_ / "book", b.files);
    fs::remove(Output());
    const ToolResult result = Build(kTool, scratch_ / "book");
    ASSERT_EQ(result.exitCode, 0) << b.what << ": " << result.err;
    EXPECT_NE(result.err.find("bookpack: warning: " + b.warning), std::string::npos)
        << b.what << ": " << result.err;
    const ToolResult verify = RunTool(kTool, {"verify", Output().string()}, scratch_);
    EXPECT_NE(verify.out.find("warning: " + b.warning), std::string::npos)
        << b.what << ": " << verify.out;
  }
}

// The parser's nesting bound keeps it within the stack of a Windows thread: scripts nested just
// within the bound are read, deeper ones are left unchecked, and the tool ends normally.
TEST_F(WindowsBookpackTest, DeeplyNestedScriptsStayWithinTheStack) {
  // Puts depth openings and closings around a "1": nested("(", ")", 2) gives "((1))".
  const auto nested = [](const std::string& open, const std::string& close, size_t depth) {
    std::string out;
    for (size_t i = 0; i < depth; ++i) out += open;
    out += "1";
    for (size_t i = 0; i < depth; ++i) out += close;
    return out;
  };
  // Three kinds of nesting, as each may use the parser's stack differently. A repetition of "[{a:"
  // opens an array and an object, so 190 of them make 380 levels.
  const std::string within = "x = " + nested("(", ")", 390) +
                             ";\nx = " + nested("[{a:", "}]", 190) + ";\n" +
                             nested("function f(){", "}", 190);
  const std::string beyond = "x = " + nested("(", ")", 200000) + ";";
  const std::string page =
      "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"><script src=\"within.js\">"
      "</script><script src=\"beyond.js\"></script>";
  // The cut takes the last three closing braces, leaving 187 for 190 open functions. The parser
  // meets that error only at the very end, so reporting it proves that all the nesting before was
  // read.
  WriteBook(scratch_ / "book", {{"index.html", Bytes(page.begin(), page.end())},
                                {"within.js", Bytes(within.begin(), within.end() - 3)},
                                {"beyond.js", Bytes(beyond.begin(), beyond.end())}});
  const ToolResult result = Build(kTool, scratch_ / "book");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // the script within the bound is read: its cut-off end is a syntax error
  EXPECT_NE(result.err.find("runs within.js, which the reader's engine cannot parse"),
            std::string::npos)
      << result.err;
  // A script beyond the bound is passed over silently, without a warning that names it.
  EXPECT_EQ(result.err.find("beyond.js"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace bookpack::testing
