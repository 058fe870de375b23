// bookpack.exe on Windows: identical package bytes, replacing an older output in place,
// refusals leaving nothing, contained extraction, and finding the installed stub.
#include <gtest/gtest.h>

#include "platform/base/Handles.h"
#include "tests/bookpack/ExpectedPackage.h"
#include "tests/bookpack/pages/ScriptBooks.h"
#include "tests/bookpack/pe/HostileStubs.h"

namespace bookpack::testing {
namespace {

// The build tree's Linux paths, as the wine process sees them.
fs::path FromBuildTree(std::string path) {
  // The build passes absolute Linux paths, and wine shows the Linux root as drive Z:, so
  // "/b/tool.exe" becomes "Z:\b\tool.exe". A path without its leading slash would come out as
  // "Z:b\tool.exe", which is relative to that drive's current folder.
  std::replace(path.begin(), path.end(), '/', '\\');
  return fs::path("Z:" + path);
}

const fs::path kTool = FromBuildTree(BOOKPACK_EXE);
const fs::path kSampleBook = FromBuildTree(SAMPLE_BOOK);

// Gives each test its own scratch folder with a stub to build from and an output folder that
// starts empty. Tests drive the tool as a separate process and judge it by exit code, printed text
// and the files it leaves.
class WindowsBookpackTest : public ::testing::Test {
 protected:
  // Runs after the members are built and before the test body. "out" holds nothing but what the
  // tool puts there, so a listing of it shows any leftover of a refused build.
  void SetUp() override {
    WriteBytes(scratch_ / "stub.exe", stub_);
    fs::create_directories(scratch_ / "out");
  }
  // Runs "build" with index.html as the main file and Output() as the target, and checks nothing
  // itself, so callers must look at the exit code. Without the launcher the option is left out
  // altogether, and the tool has to find a stub by its own means.
  ToolResult Build(const fs::path& tool, const fs::path& book, bool withLauncher = true) {
    std::vector<std::string> args = {"build",      book.string(), "--main",
                                     "index.html", "-o",          Output().string()};
    if (withLauncher) {
      args.push_back("--launcher");
      args.push_back((scratch_ / "stub.exe").string());
    }
    return RunTool(tool, args, scratch_);
  }
  // The same path for every build of a test, so a test that builds twice either removes the file
  // in between or relies on its being replaced.
  fs::path Output() const { return scratch_ / "out" / "book.exe"; }

  ScratchFolder scratch_;
  // Kept in memory as well as on disk, because ExpectedPackage needs the very bytes that stub.exe
  // was written from.
  Bytes stub_ = MinimalLauncher();
};

TEST_F(WindowsBookpackTest, SameBytesAsTheLinuxToolAndReplacesAnOlderOutput) {
  WriteBook(scratch_ / "book", FixtureBook());
  WriteText(Output(), "an older book, to be replaced");
  const ToolResult result = Build(kTool, scratch_ / "book");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Compares the whole file, so anything left of the older text would show.
  EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, FixtureBook(), "index.html", false));
  // Exactly one name may remain, so a temporary file left beside the output fails here too.
  EXPECT_EQ(Listing(scratch_ / "out"), std::vector<std::string>{"book.exe"});
}

TEST_F(WindowsBookpackTest, SampleBookVerifiesAndExtractsToTheSameFiles) {
  ASSERT_EQ(Build(kTool, kSampleBook).exitCode, 0);
  const ToolResult verify = RunTool(kTool, {"verify", Output().string()}, scratch_);
  EXPECT_EQ(verify.exitCode, 0) << verify.out;
  const ToolResult extract =
      RunTool(kTool, {"extract", Output().string(), (scratch_ / "copy").string()}, scratch_);
  ASSERT_EQ(extract.exitCode, 0) << extract.err;
  EXPECT_EQ(Listing(scratch_ / "copy"), Listing(kSampleBook));
  // The listing names folders as well as files, and only files have bytes to compare; the folders
  // are covered by comparing the two listings.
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
  // Three bytes are enough to be not empty, so each case has a single reason for refusal: a main
  // file of zero bytes, or a book with no index.html although Build names it as the main file.
  const Bytes page = {'<', 'p', '>'};
  const std::vector<Case> cases = {
      {"empty main file", {{"index.html", {}}, {"blank.css", page}}, "the main file is empty"},
      {"main file absent", {{"cover.html", page}}, "the main file is not among"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The loop variable refers into the vector, so the pointer difference is the case's index:
    // "book-0", then "book-1". Separate folders keep the files of one case out of the next.
    const fs::path book = scratch_ / ("book-" + std::to_string(&c - cases.data()));
    WriteBook(book, c.files);
    const ToolResult result = Build(kTool, book);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(Listing(scratch_ / "out").empty());
  }
}

TEST_F(WindowsBookpackTest, ExtractRefusesNamesLeavingDir) {
  // Names that climb out with either kind of slash, start at the drive's root, name a drive, or
  // mean the NUL device. For example "a/../../evil.txt" below "dir" goes into "a", back to "dir",
  // and then up to the scratch folder.
  for (const std::string name :
       {"..\\evil.txt", "a/../../evil.txt", "\\evil.txt", "C:evil.txt", "pages\\NUL.txt"}) {
    SCOPED_TRACE(name);
    book::testing::TestBook book;
    // The harmless cover comes first, so a run that wrote it before refusing the second name, and
    // left it there, would be caught by the check on "dir".
    book.entries = {{"index.html", book::testing::ToBytes("cover")},
                    {name, book::testing::ToBytes("evil")}};
    WriteBytes(scratch_ / "hostile.exe", book.Build());
    const ToolResult result = RunTool(
        kTool, {"extract", (scratch_ / "hostile.exe").string(), (scratch_ / "dir").string()},
        scratch_);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(fs::exists(scratch_ / "dir"));
    // This is where the two climbing names would land. The others would end up elsewhere, and for
    // them the exit code and the absent folder decide.
    EXPECT_FALSE(fs::exists(scratch_ / "evil.txt"));
  }
}

// Every step of extract is relative to the folder handles it holds: a failure halfway takes
// away what the run made, the folders made for DIR included, and nothing it found there; a
// folder where a file goes is refused; under --force a file of the book's is replaced.
TEST_F(WindowsBookpackTest, ExtractUndoesWhatItMadeAndReplacesOnlyFiles) {
  // One run of extract over a folder that already has content. The target is relative to the
  // scratch folder, and the extra options go after it on the command line.
  struct Case {
    std::string label;
    std::vector<book::testing::TestEntry> entries;
    std::string target;
    std::vector<std::string> extra;
    std::string message;             // empty for a run that succeeds
    std::vector<std::string> after;  // below dir
  };
  using book::testing::ToBytes;
  // In the first case "a" is written as a file, so "a\b.txt" cannot enter it as a folder; by then
  // "fresh", "deeper", "new" and "deep" exist and must all go again. In the second,
  // "pages\p1.html" is a folder on disk, so index.html and "new" are undone and the earlier
  // content stays. In the third, "old\keep.txt" is a plain file and gives way. The last two need
  // --force merely to get past the folder not being empty.
  const std::vector<Case> cases = {
      {"the book's own file in the way, into new folders",
       {{"index.html", ToBytes("cover")},
        {"new\\deep\\x.txt", ToBytes("x")},
        {"a", ToBytes("a")},
        {"a\\b.txt", ToBytes("b")}},
       "fresh\\deeper",
       {},
       "refused to enter",
       {"old", "old/keep.txt", "pages", "pages/p1.html", "pages/p1.html/inside.txt"}},
      {"a folder where a file goes",
       {{"index.html", ToBytes("cover")},
        {"new\\x.txt", ToBytes("x")},
        {"pages\\p1.html", ToBytes("p")}},
       "dir",
       {"--force"},
       "not a regular file but a folder",
       {"old", "old/keep.txt", "pages", "pages/p1.html", "pages/p1.html/inside.txt"}},
      {"a file replaced under --force",
       {{"index.html", ToBytes("cover")}, {"old\\keep.txt", ToBytes("replaced")}},
       "dir",
       {"--force"},
       "",
       {"index.html", "old", "old/keep.txt", "pages", "pages/p1.html", "pages/p1.html/inside.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case starts from the same two files; remove_all accepts a path that does not exist, as
    // on the first pass.
    fs::remove_all(scratch_ / "dir");
    fs::remove_all(scratch_ / "fresh");
    WriteText(scratch_ / "dir" / "old" / "keep.txt", "kept");
    // Writing a file below "p1.html" makes that name a folder, which is the obstacle of the second
    // case.
    WriteText(scratch_ / "dir" / "pages" / "p1.html" / "inside.txt", "kept");
    book::testing::TestBook book;
    book.entries = c.entries;
    WriteBytes(scratch_ / "book.exe", KeyedPackage(book));
    std::vector<std::string> args = {"extract", Utf8(scratch_ / "book.exe"),
                                     Utf8(scratch_ / c.target)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolResult result = RunTool(kTool, args, scratch_);
    EXPECT_EQ(Listing(scratch_ / "dir"), c.after);
    // Holds for every case: the first must take away both folders it made for its target, and the
    // others never name them.
    EXPECT_FALSE(fs::exists(scratch_ / "fresh"));
    if (c.message.empty()) {
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_EQ(ReadText(scratch_ / "dir" / "old" / "keep.txt"), "replaced");
      continue;
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // The listing shows names alone, so the content is read to prove that the failed run did not
    // overwrite the file.
    EXPECT_EQ(ReadText(scratch_ / "dir" / "old" / "keep.txt"), "kept");
  }
}

// Whether DIR is empty is judged on the folder handle that extract then writes through; a
// name's trailing dots and spaces go, as the launcher's file functions drop them.
TEST_F(WindowsBookpackTest, ExtractIntoAnExistingFolderWhenEmptyOrForced) {
  book::testing::TestBook book;
  book.entries = {{"index.html", book::testing::ToBytes("cover")},
                  {"notes.txt. ", book::testing::ToBytes("notes")}};
  WriteBytes(scratch_ / "book.exe", KeyedPackage(book));
  fs::create_directories(scratch_ / "dir");
  const std::vector<std::string> args = {"extract", Utf8(scratch_ / "book.exe"),
                                         Utf8(scratch_ / "dir")};
  // The folder exists but is empty, so no --force is needed. "notes.txt. " loses its space and its
  // dot and lands as "notes.txt".
  ToolResult result = RunTool(kTool, args, scratch_);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Listing(scratch_ / "dir"), (std::vector<std::string>{"index.html", "notes.txt"}));
  // The same command again: the two files of the first run are now what makes the folder not
  // empty.
  result = RunTool(kTool, args, scratch_);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("is not empty; give --force"), std::string::npos) << result.err;
  std::vector<std::string> forced = args;
  forced.push_back("--force");
  result = RunTool(kTool, forced, scratch_);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadText(scratch_ / "dir" / "notes.txt"), "notes");
}

TEST_F(WindowsBookpackTest, InstalledToolFindsItsStub) {
  WriteBook(scratch_ / "book", FixtureBook());
  const fs::path installed = scratch_ / "prefix" / "bin" / "bookpack.exe";
  fs::create_directories(installed.parent_path());
  // The copy stands alone in "prefix/bin", so the test decides what lies around it.
  fs::copy_file(kTool, installed);
  // The stub.exe that SetUp wrote to the scratch folder must not be picked up here; with no
  // --launcher and nothing below "share" the build is refused.
  const ToolResult missing = Build(installed, scratch_ / "book", false);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("no launcher stub found"), std::string::npos) << missing.err;
  // The one change between the two runs, so the second can succeed only through this file. Its
  // path is "share" beside the tool's own "bin".
  WriteBytes(scratch_ / "prefix" / "share" / "pagorin-quivo" / "launcher.exe", stub_);
  const ToolResult found = Build(installed, scratch_ / "book", false);
  ASSERT_EQ(found.exitCode, 0) << found.err;
  EXPECT_EQ(ReadBytes(Output()), ExpectedPackage(stub_, FixtureBook(), "index.html", false));
}

// A publisher's folder and book names in any script: the command line must reach the tool as
// Unicode. Greek letters are outside every Western ANSI code page, so the ANSI command line
// would turn them into "?".
TEST_F(WindowsBookpackTest, TakesUnicodeNamesFromTheCommandLine) {
  // The u8 literals reach fs::path as UTF-8. A plain narrow literal would be read in the ANSI code
  // page, which has no place for these letters.
  const fs::path book = scratch_.FsPath() / u8"\u03ba-book";
  const fs::path output = scratch_.FsPath() / "out" / u8"\u03bb-book.exe";
  WriteBook(book, FixtureBook());
  // Called directly, as Build always writes to the fixed name book.exe.
  const ToolResult result = RunTool(kTool,
                                    {"build", Utf8(book), "--main", "index.html", "--launcher",
                                     Utf8(scratch_ / "stub.exe"), "-o", Utf8(output)},
                                    scratch_);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(output), ExpectedPackage(stub_, FixtureBook(), "index.html", false));
  // The path must also come back whole in the tool's output, as UTF-8. The count is that of
  // FixtureBook's files.
  EXPECT_NE(result.out.find("wrote " + Utf8(output) + ": 5 files"), std::string::npos)
      << result.out;
}

// The launcher writes entry names with the single-byte file functions, so a name byte above
// 0x7F means the ANSI code page's character; extract must give the file the same name.
TEST_F(WindowsBookpackTest, ExtractsNamesAsTheLauncherWould) {
  // Byte 0xE9 is "é" in code page 1252 and another character in others, so the test spells out no
  // expected name. The dot ends the hex escape, as it is no hex digit.
  const std::string name = "caf\xe9.html";
  book::testing::TestBook book;
  book.entries = {{"index.html", book::testing::ToBytes("cover")},
                  {name, book::testing::ToBytes("x")}};
  WriteBytes(scratch_ / "book.exe", KeyedPackage(book));
  const ToolResult result =
      RunTool(kTool, {"extract", Utf8(scratch_ / "book.exe"), Utf8(scratch_ / "dir")}, scratch_);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Windows itself supplies the answer: a file is made here from the same bytes through the
  // single-byte call, and its name is then read back as Unicode.
  fs::create_directories(scratch_ / "reference");
  const std::string reference = (scratch_ / "reference").string() + "\\" + name;
  {
    const TKernelHandle file(
        CreateFileA(reference.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    // CreateFile reports failure with INVALID_HANDLE_VALUE, not with null.
    ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE);
  }
  // The folder holds just that one file, so the first entry is the one wanted. The wide name
  // avoids a second trip through the code page.
  const std::wstring expected =
      fs::directory_iterator(scratch_ / "reference")->path().filename().wstring();
  EXPECT_TRUE(fs::exists(scratch_ / "dir" / expected));
  // The cover and the one page, so the name was not also written in some other spelling.
  EXPECT_EQ(Listing(scratch_ / "dir").size(), 2u);
}

// The page checks judge the book's names, not the disk they lie on: a reference in another
// letter case opens on Windows, and is still named, as it breaks where letter case counts.
// Severities, plug-ins, frames and --strict as on Linux.
TEST_F(WindowsBookpackTest, PageWarningsAsOnLinuxAndStrictRefusesWhatBreaks) {
  // One element for each rule: an image in another letter case, a script from the web, a Flash
  // object, and a frame whose page is in the book and must raise nothing.
  const std::string page =
      "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"><img src=\"Images/Cat.png\">"
      "<script src=\"https://cdn.example/a.js\"></script><object data=\"book.swf\"></object>"
      "<iframe src=\"inner.html\"></iframe>";
  const auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
  WriteBook(scratch_ / "book", {{"index.html", bytes(page)},
                                {"book.swf", Bytes{'F', 'W', 'S'}},
                                {"inner.html", bytes("<html><body>framed</body></html>")},
                                {"images\\cat.png", Bytes{'p', 'n', 'g'}}});
  ToolResult result = Build(kTool, scratch_ / "book");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Three findings that break and one that degrades. The last, at index 3, is used again below for
  // verify and for the --strict run that succeeds.
  const std::vector<std::string> warnings = {
      "bookpack: breaks: book.swf: is a Flash movie, which no reader's Windows has played since "
      "2021",
      "bookpack: breaks: index.html: <script src=\"https://cdn.example/a.js\"> is fetched from "
      "the web",
      "bookpack: breaks: index.html: <object> of \"book.swf\" plays a Flash movie",
      "bookpack: degrades: index.html: <img src=\"Images/Cat.png\"> names \"Images\\Cat.png\", "
      "which differs only in letter case from the book's \"images\\cat.png\""};
  for (const std::string& w : warnings)
    EXPECT_NE(result.err.find(w), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("inner.html"), std::string::npos) << "framed: " << result.err;
  const ToolResult verify = RunTool(kTool, {"verify", Output().string()}, scratch_);
  EXPECT_EQ(verify.exitCode, 0) << verify.out;
  // Dropping 10 characters removes "bookpack: ", the prefix of build's lines, so the rest can be
  // looked for in verify's report.
  EXPECT_NE(verify.out.find(warnings[3].substr(10)), std::string::npos) << verify.out;
  // The three that break are the first three warnings above; the image in another letter case is
  // one of the two that degrade.
  EXPECT_NE(verify.out.find("4 entries, 0 problems, 5 warnings (breaks: 3, degrades: 2); readers "
                            "will see a blank or broken book: on its main page index.html, "
                            "<object> of \"book.swf\" plays a Flash movie, which no reader's "
                            "Windows has played since 2021: the reader sees an empty box or "
                            "nothing in its place"),
            std::string::npos)
      << verify.out;

  // The package of the first build must go, or the empty listing below could not show that
  // --strict wrote nothing.
  fs::remove(Output());
  const std::vector<std::string> strict = {
      "build",      (scratch_ / "book").string(),     "--main", "index.html",
      "--launcher", (scratch_ / "stub.exe").string(), "-o",     Output().string(),
      "--strict"};
  result = RunTool(kTool, strict, scratch_);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("--strict: 3 findings break a page in the reader's window; nothing "
                            "was written"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(Listing(scratch_ / "out").empty());

  // What only degrades passes --strict.
  fs::remove(scratch_ / "book" / "book.swf");
  // Rewrites index.html alone. The image stays from the first WriteBook, so its letter case still
  // differs and still degrades, while the script, the object and the movie are gone.
  WriteBook(scratch_ / "book",
            {{"index.html", bytes("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"><img "
                                  "src=\"Images/Cat.png\">")}});
  result = RunTool(kTool, strict, scratch_);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find(warnings[3]), std::string::npos) << result.err;
  EXPECT_TRUE(fs::exists(Output()));
}

// The stub's readers refuse what the Linux tool refuses, with the same reasons: a resource
// tree whose entries share one directory, and a resource section over the headers.
TEST_F(WindowsBookpackTest, HostileStubsAreRefusedAsOnLinux) {
  WriteBook(scratch_ / "book", FixtureBook());
  for (const HostileStub& c : HostileStubsForTheTool()) {
    SCOPED_TRACE(c.label);
    // Overwrites the stub that Build passes with --launcher.
    WriteBytes(scratch_ / "stub.exe", c.stub);
    fs::remove(Output());
    // A plain build takes such a stub; the faulty structure comes to light when list, verify or
    // the --title build below has to read it.
    ASSERT_EQ(Build(kTool, scratch_ / "book").exitCode, 0);
    const ToolResult list = RunTool(kTool, {"list", Output().string()}, scratch_);
    EXPECT_EQ(list.exitCode, 1) << list.err;
    // The same reason ends three different messages, so list, verify and build are all held to one
    // wording for each stub.
    EXPECT_NE(list.err.find("error: launcher: the launcher part " + c.reason), std::string::npos)
        << list.err;
    const ToolResult verify = RunTool(kTool, {"verify", Output().string()}, scratch_);
    EXPECT_EQ(verify.exitCode, 1) << verify.out;
    EXPECT_NE(verify.out.find("the 32-bit launcher in front of the package " + c.reason),
              std::string::npos)
        << verify.out;
    // A name of its own, since the package of the plain build still lies in "out" and would blur
    // the check that this build wrote nothing.
    const fs::path dressed = scratch_ / "out" / "dressed.exe";
    const ToolResult build =
        RunTool(kTool,
                {"build", (scratch_ / "book").string(), "--main", "index.html", "--launcher",
                 (scratch_ / "stub.exe").string(), "--title", "A", "-o", dressed.string()},
                scratch_);
    EXPECT_EQ(build.exitCode, 1) << build.err;
    EXPECT_NE(build.err.find("cannot be given the book's icon and texts: it " + c.reason),
              std::string::npos)
        << build.err;
    EXPECT_FALSE(fs::exists(dressed));
  }
}

// The script checks (Duktape's compiler built for Windows) draw the Linux tool's lines, the
// closing line's sentence of a main page that breaks, and --strict's refusal.
TEST_F(WindowsBookpackTest, ScriptWarningsAsOnLinux) {
  for (const ScriptBook& b : BlankPageScriptBooks()) {
    // Without this, scripts of the previous book would stay in the folder and be packed and
    // checked too.
    fs::remove_all(scratch_ / "book");
    WriteBook(scratch_ / "book", b.files);
    fs::remove(Output());
    const ToolResult result = Build(kTool, scratch_ / "book");
    ASSERT_EQ(result.exitCode, 0) << b.what << ": " << result.err;
    EXPECT_NE(result.err.find("bookpack: breaks: " + b.warning), std::string::npos)
        << b.what << ": " << result.err;
    // Warnings go to the error stream and the closing line to standard output. Each book must have
    // exactly one finding, or the count and the sentence after it would not match.
    EXPECT_NE(result.out.find("(breaks: 1, degrades: 0)" + b.ClosingSentence()), std::string::npos)
        << b.what << ": " << result.out;
    const ToolResult verify = RunTool(kTool, {"verify", Output().string()}, scratch_);
    EXPECT_NE(verify.out.find("breaks: " + b.warning), std::string::npos)
        << b.what << ": " << verify.out;

    fs::remove(Output());
    const ToolResult strict =
        RunTool(kTool,
                {"build", (scratch_ / "book").string(), "--main", "index.html", "--launcher",
                 (scratch_ / "stub.exe").string(), "-o", Output().string(), "--strict"},
                scratch_);
    EXPECT_EQ(strict.exitCode, 1) << b.what << ": " << strict.err;
    // With one finding the sentence is in the singular, unlike the "3 findings break" of the page
    // warnings.
    EXPECT_NE(strict.err.find("--strict: 1 finding breaks a page in the reader's window; nothing "
                              "was written"),
              std::string::npos)
        << b.what << ": " << strict.err;
    EXPECT_TRUE(Listing(scratch_ / "out").empty()) << b.what;
  }
}

// The parser's nesting bound keeps it within the stack of a Windows thread: scripts nested just
// within the bound are read, deeper ones are left unchecked, and the tool ends normally.
TEST_F(WindowsBookpackTest, DeeplyNestedScriptsStayWithinTheStack) {
  // Wraps "1" in the given number of pairs: "(" and ")" at depth 2 give "((1))".
  const auto nested = [](const std::string& open, const std::string& close, size_t depth) {
    std::string out;
    for (size_t i = 0; i < depth; ++i) out += open;
    out += "1";
    for (size_t i = 0; i < depth; ++i) out += close;
    return out;
  };
  // Three kinds of nesting, since each takes its own path through a parser. "[{a:" opens an array
  // and an object, so 190 of them make 380 levels, near the 390 of the parentheses.
  const std::string within = "x = " + nested("(", ")", 390) +
                             ";\nx = " + nested("[{a:", "}]", 190) + ";\n" +
                             nested("function f(){", "}", 190);
  // About 400,000 characters of parentheses, far past the bound; a parser that followed them all
  // by recursion would need 200,000 levels of calls.
  const std::string beyond = "x = " + nested("(", ")", 200000) + ";";
  const std::string page =
      "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"><script src=\"within.js\">"
      "</script><script src=\"beyond.js\"></script>";
  // Leaving off the last three characters of within.js drops three closing braces, so 187 of the
  // 190 functions are closed. The error shows only at the very end, which proves that the parser
  // got through all the nesting before it.
  WriteBook(scratch_ / "book", {{"index.html", Bytes(page.begin(), page.end())},
                                {"within.js", Bytes(within.begin(), within.end() - 3)},
                                {"beyond.js", Bytes(beyond.begin(), beyond.end())}});
  const ToolResult result = Build(kTool, scratch_ / "book");
  // Running out of stack would end the process with another exit code, so success here also shows
  // that the tool came to its normal end.
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // the script within the bound is read: its cut-off end is a syntax error
  EXPECT_NE(result.err.find("runs within.js, which the reader's engine cannot parse"),
            std::string::npos)
      << result.err;
  // A script left unchecked gets no line at all, neither a syntax error nor any other warning.
  EXPECT_EQ(result.err.find("beyond.js"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace bookpack::testing
