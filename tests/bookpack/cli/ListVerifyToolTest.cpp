// The bookpack executable's list and verify, and its usage: exit codes, the report as text and
// JSON, -q, names shown safely, and the stubs installed beside the tool. The work itself is
// tested through the library (tests/bookpack/operations/VerifyTest.cpp).
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/bookpack/ExpectedPackage.h"
#include "tests/support/PackageLayout.h"

namespace bookpack::testing {
namespace {

// Makes small packages in memory, writes them into a scratch folder, runs the tool on them and
// checks the exit code and what lands on which stream. Warnings alone leave the exit code at 0,
// problems give 1, and a command line that cannot be understood gives 2. verify puts its findings
// on standard output, while list reports a refused package on standard error. Run in place, kTool
// has no installed stubs to compare with, which adds one launcher warning to the counts.
const fs::path kTool = BOOKPACK_EXE;
using book::testing::PackageLayout;
using book::testing::TestBook;
using book::testing::ToBytes;

TEST(VerifyToolTest, CleanPackageExitsZeroAndWarningsKeepZero) {
  ScratchFolder scratch;
  TestBook clean = GoodBook();
  clean.suffix = Bytes(7999, 0);  // a signature behind the trailer is allowed
  WriteBytes(scratch / "clean.exe", KeyedPackage(clean));
  ToolResult result = RunTool(kTool, {"verify", (scratch / "clean.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_NE(result.out.find("2 entries, 0 problems, 1 warning (breaks: 0, degrades: 1)"),
            std::string::npos)
      << result.out;
  // The tool of the build tree has no launcher beside it to compare with, and says so.
  EXPECT_NE(result.out.find("degrades: launcher: an unknown 32-bit launcher 1.2.3.4 of "),
            std::string::npos)
      << result.out;

  TestBook oldMode = GoodBook();
  oldMode.entries[0].data = ToBytes("<html>no meta</html>");
  WriteBytes(scratch / "old.exe", KeyedPackage(oldMode));
  result = RunTool(kTool, {"verify", (scratch / "old.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_NE(result.out.find("degrades: index.html: has no X-UA-Compatible meta tag"),
            std::string::npos)
      << result.out;

  // For scripts: problems only, and nothing at all for a clean book.
  result = RunTool(kTool, {"verify", "--quiet", (scratch / "old.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  Bytes damaged = KeyedPackage(GoodBook());
  // Flipping one bit of the contents keeps the lengths and offsets, so the layout stays readable
  // and the damage shows only in this entry. PackageLayout finds the byte from the file itself.
  damaged[PackageLayout(damaged).entries[0].data] ^= 1;  // index.html's first data byte
  WriteBytes(scratch / "damaged.exe", damaged);
  result = RunTool(kTool, {"verify", "-q", (scratch / "damaged.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 1);
  // Entries are counted from 1 in messages, so entries[0] is "entry 1". The single line also shows
  // that quiet drops the launcher warning and the summary.
  EXPECT_EQ(result.out.rfind("error: entry 1 at offset ", 0), 0u) << result.out;
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
}

// An installed tool compares the launcher part with the stubs installed beside it.
TEST(VerifyToolTest, NamesTheLauncherPartAgainstTheStubsInstalledBesideTheTool) {
  ScratchFolder scratch;
  // The copy looks for its stubs at ../share/pagorin-quivo from its own folder, so bin and share
  // must stand side by side under prefix.
  const fs::path tool = scratch / "prefix" / "bin" / "bookpack";
  fs::create_directories(tool.parent_path());
  fs::copy_file(kTool, tool);
  const fs::path share = scratch / "prefix" / "share" / "pagorin-quivo";
  const Bytes stub32 = MinimalLauncher();
  WriteBytes(share / "launcher.exe", stub32);
  Bytes altered = stub32;
  altered[0x100] ^= 1;
  struct Case {
    std::string label;
    Bytes prefix;
    int exitCode;
    std::string said;
  };
  // An unknown launcher is an error here because there are stubs to compare with; in the test
  // above, where there are none, it is only a warning.
  const std::vector<Case> cases = {
      {"installed", stub32, 0,
       "launcher: the 32-bit launcher 1.2.3.4 installed at " + (share / "launcher.exe").string()},
      {"one byte changed", altered, 1,
       "error: launcher: an unknown 32-bit launcher 1.2.3.4 of 328 bytes: it matches none of the "
       "launchers installed with this bookpack (" +
           (share / "launcher.exe").string() + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestBook t = GoodBook();
    t.prefix = c.prefix;
    WriteBytes(scratch / "book.exe", KeyedPackage(t));
    const ToolResult result = RunTool(tool, {"verify", (scratch / "book.exe").string()}, scratch);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
    EXPECT_NE(result.out.find(c.said), std::string::npos) << result.out;
  }
}

TEST(ListToolTest, JsonHasTheDocumentedFields) {
  ScratchFolder scratch;
  TestBook t = GoodBook();
  t.runDirect = 2;
  const Bytes file = t.Build();
  WriteBytes(scratch / "book.exe", file);
  const ToolResult result =
      RunTool(kTool, {"list", (scratch / "book.exe").string(), "--json"}, scratch);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto json = nlohmann::json::parse(result.out);
  EXPECT_EQ(json["file"], (scratch / "book.exe").string());
  EXPECT_EQ(json["fileSize"], file.size());
  const PackageLayout layout(file);
  EXPECT_EQ(json["trailerOffset"], layout.trailer);
  const auto& h = json["header"];
  EXPECT_EQ(h["bookId"], t.id);
  EXPECT_EQ(h["mainFile"], "index.html");
  EXPECT_EQ(h["runDirect"], 2);  // the byte as stored, not what it means
  EXPECT_EQ(h["entryCount"], 2);
  EXPECT_EQ(h["tableOffset"], t.prefix.size());
  EXPECT_EQ(h["tableEnd"], layout.tableEnd);
  EXPECT_EQ(h["builderMark"], 1000);
  ASSERT_EQ(json["entries"].size(), 2u);
  const auto& second = json["entries"][1];
  EXPECT_EQ(second["name"], "pages\\p1.html");
  EXPECT_EQ(second["size"], t.entries[1].data.size());
  // offset is where the entry begins, at its NameLength word, and dataOffset is where its contents
  // begin. The word reads 13 for pages\p1.html: 5 letters, a backslash and 7 more characters.
  const int64_t offset = second["offset"];
  EXPECT_EQ(offset, layout.entries[1].nameLengthWord);
  EXPECT_EQ(book::LoadInt32(&file[static_cast<size_t>(offset)]), 13);  // its NameLength word
  EXPECT_EQ(second["dataOffset"], layout.entries[1].data);
  EXPECT_EQ(json["signature"]["present"], false);
  EXPECT_EQ(json["signature"]["size"], 0);
}

// The pages of a package are read as the engine will read them on the reader's machine; each
// finding is one warning line in verify and one object in list --json.
TEST(ListToolTest, VerifyAndJsonReportWhatThePagesAskFor) {
  ScratchFolder scratch;
  TestBook t = GoodBook();
  t.entries[0].data = ToBytes(
      "<head><script src=\"http://cdn.example/turn.js\"></script>"
      "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"></head><img "
      "src=\"Pages/P1.html\">");
  t.entries.push_back(
      {"style\\book.css", ToBytes("body { background: url(../images/paper.png) }")});
  WriteBytes(scratch / "book.exe", KeyedPackage(t));
  const ToolResult verify = RunTool(kTool, {"verify", (scratch / "book.exe").string()}, scratch);
  EXPECT_EQ(verify.exitCode, 0) << verify.out;
  for (const char* line :
       {"degrades: index.html: has its X-UA-Compatible meta tag after <script>, where the engine "
        "ignores it",
        "breaks: index.html: <script src=\"http://cdn.example/turn.js\"> is fetched from the web",
        "degrades: index.html: <img src=\"Pages/P1.html\"> names \"Pages\\P1.html\", which "
        "differs only in letter case from the book's \"pages\\p1.html\"",
        "degrades: style\\book.css: url(../images/paper.png) names \"images\\paper.png\", which "
        "is not a file"}) {
    // The line break added in front lets the first line match too, so each text must stand at the
    // start of a line.
    EXPECT_NE(("\n" + verify.out).find(std::string("\n") + line), std::string::npos) << line << "\n"
                                                                                     << verify.out;
  }
  // The four that degrade are three page findings and one for the launcher. The web script breaks
  // the main page, so the summary goes on to say what readers will see.
  EXPECT_NE(verify.out.find("3 entries, 0 problems, 5 warnings (breaks: 1, degrades: 4); readers "
                            "will see a blank or broken book: on its main page index.html, <script "
                            "src=\"http://cdn.example/turn.js\"> is fetched from the web, so a "
                            "reader without internet gets a broken page\n"),
            std::string::npos)
      << verify.out;  // and the launcher's

  const ToolResult list =
      RunTool(kTool, {"list", (scratch / "book.exe").string(), "--json"}, scratch);
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const auto json = nlohmann::json::parse(list.out);
  std::vector<std::string> reported;
  for (const auto& w : json["pageWarnings"]) {
    // Findings without a place carry no line or column in the JSON, so contains must be asked
    // before w["line"] is read. Such findings end without an @ part; the mode tag one also has an
    // empty reference, hence its trailing space.
    reported.push_back(w["page"].get<std::string>() + " " + w["problem"].get<std::string>() + " " +
                       w["severity"].get<std::string>() + " " + w["reference"].get<std::string>() +
                       (w.contains("line") ? " @" + std::to_string(w["line"].get<int>()) + ":" +
                                                 std::to_string(w["column"].get<int>())
                                           : std::string()));
    EXPECT_NE(w["message"].get<std::string>(), "");
  }
  // Columns count from 1: <head> fills 1 to 6, so the script is at 7. The script element takes 50
  // characters, the meta tag 53 and </head> 7, which puts the image at 6 + 50 + 53 + 7 + 1 = 117.
  // Comparing the whole vector also fixes the order and shows that the launcher's warning is not a
  // page warning.
  EXPECT_EQ(reported,
            (std::vector<std::string>{"index.html mode-tag-too-late degrades ",
                                      "index.html from-web breaks http://cdn.example/turn.js @1:7",
                                      "index.html letter-case degrades Pages/P1.html @1:117",
                                      "style\\book.css missing degrades ../images/paper.png"}));

  WriteBytes(scratch / "clean.exe", KeyedPackage(GoodBook()));
  const ToolResult clean =
      RunTool(kTool, {"list", (scratch / "clean.exe").string(), "--json"}, scratch);
  ASSERT_EQ(clean.exitCode, 0) << clean.err;
  // An empty array is expected, not a missing key: [] on this non-const value would then give
  // null, which differs from array().
  EXPECT_EQ(nlohmann::json::parse(clean.out)["pageWarnings"], nlohmann::json::array());
}

// A hostile book's report stays the size of a few findings: 20,000 missing images on one page
// (and on a page of a 100,000-character name) and a name of 40,000 empty components give
// verify and list --json a few lines each, not a line, or a copy of the name, per repeat.
TEST(ListToolTest, AHostileBooksReportStaysSmall) {
  ScratchFolder scratch;
  TestBook t = GoodBook();
  std::string images = "<html><meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">";
  // The names gone0.png to gone19999.png all differ, so the report cannot shrink by merging equal
  // references. The meta tag up front keeps a mode warning out of the count.
  for (int i = 0; i < 20000; ++i) images += "<img src=\"gone" + std::to_string(i) + ".png\">";
  t.entries[0].data = ToBytes(images);
  t.entries.push_back({std::string(100000, 'p') + ".html", ToBytes(images)});
  t.entries.push_back({std::string(40000, '\\') + "x", ToBytes("x")});
  WriteBytes(scratch / "book.exe", KeyedPackage(t));
  const ToolResult verify = RunTool(kTool, {"verify", (scratch / "book.exe").string()}, scratch);
  EXPECT_EQ(verify.exitCode, 1);
  // The limit is below one copy of the 100,000-character name, so printing that name in full even
  // once would fail here.
  EXPECT_LT(verify.out.size(), 20000u) << verify.out.substr(0, 4000);
  // The total still counts what was not printed: 20,000 images and the launcher's warning. On
  // failure the last 2000 characters are shown; std::min keeps the start from wrapping below zero
  // when there are fewer.
  EXPECT_NE(verify.out.find("20001 warnings (breaks: 0, degrades: 20001)"), std::string::npos)
      << verify.out.substr(verify.out.size() - std::min<size_t>(verify.out.size(), 2000));
  const ToolResult list =
      RunTool(kTool, {"list", (scratch / "book.exe").string(), "--json"}, scratch);
  // Each finding names its page in full; three of them on the long page's name at most.
  EXPECT_LT(list.out.size(), 200000u + 3 * 100000u);
  const auto json = nlohmann::json::parse(list.out);
  ASSERT_EQ(json["pageWarnings"].size(), 3u) << list.out.substr(0, 4000);
  // The last object also stands for the rest: more is 20000 - 3 = 19997, so the findings still add
  // up to 20,000.
  EXPECT_EQ(json["pageWarnings"][2]["more"], 20000 - 3);
}

TEST(ListToolTest, TextShowsHeaderAndEntriesAndRefusesANonPackage) {
  ScratchFolder scratch;
  WriteBytes(scratch / "book.exe", GoodBook().Build());
  ToolResult result = RunTool(kTool, {"list", (scratch / "book.exe").string()}, scratch);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("book id       0123456789abcdef0123456789abcdef"), std::string::npos);
  EXPECT_NE(result.out.find("pages\\p1.html"), std::string::npos) << result.out;

  WriteText(scratch / "plain.exe", "MZ and nothing appended");
  result = RunTool(kTool, {"list", (scratch / "plain.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("bookpack: error: package: no book trailer"), std::string::npos)
      << result.err;
  result = RunTool(kTool, {"list", (scratch / "missing.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("bookpack: cannot read " + (scratch / "missing.exe").string() +
                            ": No such file or directory"),
            std::string::npos)
      << result.err;
}

// Names come from whoever made the package: an escape sequence in one must reach the
// terminal as text, not as a command.
TEST(ListToolTest, ControlCharactersInNamesAreShownEscaped) {
  ScratchFolder scratch;
  TestBook t = GoodBook();
  // ESC ]0; would set the terminal's title up to the BEL byte, and ESC [2J would clear the screen.
  // Each control byte must come out as \x and two capital hex digits.
  t.entries.push_back({"a\x1b]0;owned\x07\x1b[2Jb.html", ToBytes("x")});
  t.entries.push_back({"caf\xe9.html", ToBytes("x")});
  // Printed raw, the line break would start a new line that reads like one of verify's own error
  // lines.
  t.entries.push_back({"x\nerror: forged.html", ToBytes("x")});
  WriteBytes(scratch / "book.exe", KeyedPackage(t));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", (scratch / "book.exe").string()},
        std::vector<std::string>{"verify", (scratch / "book.exe").string()}}) {
    SCOPED_TRACE(args[0]);
    const ToolResult result = RunTool(kTool, args, scratch);
    const std::string all = result.out + result.err;
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
    EXPECT_EQ(all.find('\x07'), std::string::npos) << all;
    EXPECT_NE(all.find("a\\x1B]0;owned\\x07\\x1B[2Jb.html"), std::string::npos) << all;
    EXPECT_NE(all.find("caf\\xE9.html"), std::string::npos) << all;
    EXPECT_EQ(all.find("\nerror: forged"), std::string::npos) << all;
    EXPECT_NE(all.find("x\\x0Aerror: forged.html"), std::string::npos) << all;
  }
}

TEST(UsageTest, UsageErrorsExitTwoAndHelpShowsAnExample) {
  ScratchFolder scratch;
  // None of the files named here is created, so a run that went on to open one would end with 1;
  // the 2 shows that the arguments are judged first. The first --id has only 4 characters; the
  // second has the right 32 but ends in g, which is no hex digit.
  const std::vector<std::vector<std::string>> misuses = {
      {},
      {"pack"},
      {"build", "book"},
      {"build", "book", "--main", "index.html"},
      {"build", "book", "--main", "index.html", "-o", "x.exe", "--id", "0123"},
      {"build", "book", "--main", "index.html", "-o", "x.exe", "--id",
       "0123456789abcdef0123456789abcdeg"},
      {"list"},
      {"list", "a.exe", "--xml"},
      {"extract", "a.exe"},
  };
  for (const auto& args : misuses) {
    const ToolResult result = RunTool(kTool, args, scratch);
    EXPECT_EQ(result.exitCode, 2) << (args.empty() ? "(no arguments)" : args[0]);
    EXPECT_EQ(result.err.rfind("bookpack: ", 0), 0u) << result.err;
  }
  struct Typo {
    std::vector<std::string> args;
    std::string message;
  };
  // A near miss such as bulid, with two letters swapped, earns a suggestion; pack is close to no
  // command, so the commands are listed instead. --mian is reported as unknown, ahead of the
  // --main that is then absent.
  const std::vector<Typo> typos = {
      {{"bulid", "book", "--main", "index.html", "-o", "x.exe"},
       "unknown command \"bulid\"; did you mean \"build\"?"},
      {{"pack"}, "unknown command \"pack\"; the commands are build, list, verify and extract"},
      {{"build", "book", "--mian", "index.html", "-o", "x.exe"},
       "unknown option \"--mian\" for build; did you mean \"--main\"?"},
      {{"list", "a.exe", "--jsno"}, "unknown option \"--jsno\" for list; did you mean \"--json\"?"},
      {{"verify", "a.exe", "--quite"},
       "unknown option \"--quite\" for verify; did you mean \"--quiet\"?"},
  };
  for (const Typo& t : typos) {
    const ToolResult result = RunTool(kTool, t.args, scratch);
    EXPECT_EQ(result.exitCode, 2) << t.args[0];
    EXPECT_EQ(result.err.rfind("bookpack: " + t.message + "\n", 0), 0u) << result.err;
  }
  const ToolResult version = RunTool(kTool, {"--version"}, scratch);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("bookpack ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.back(), '\n');
  // "bookpack \n" is 10 characters long, so a longer output has a version between the name and the
  // line break.
  EXPECT_GT(version.out.size(), std::string("bookpack \n").size());
  for (const char* command : {"build", "list", "verify", "extract"}) {
    // list without a package exits with 2, but with --help the same gap is accepted and the exit
    // code is 0.
    const ToolResult help = RunTool(kTool, {command, "--help"}, scratch);
    EXPECT_EQ(help.exitCode, 0) << command;
    EXPECT_NE(help.out.find(std::string("Example:\n  bookpack ") + command), std::string::npos)
        << help.out;
  }
}

}  // namespace
}  // namespace bookpack::testing
