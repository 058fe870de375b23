// bookpack list and verify on good and damaged packages, the JSON form, and usage errors.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "ExpectedPackage.h"

namespace bookpack::testing {
namespace {

// The tool's path comes from the build as a macro. The tests pass it to RunTool and judge the tool
// by its exit code and its two output streams.
const fs::path kTool = BOOKPACK_EXE;
using book::testing::TestBook;
using book::testing::ToBytes;

// A package of the kind bookpack writes, with the entry table at the stub's end.
TestBook GoodBook() {
  // The damage cases and ListTest count bytes from these values: the names are 10 and 13
  // characters long, and the second entry's data is 10 bytes. The meta tag in the first entry
  // keeps verify free of warnings. Changing any of them means changing the offsets below.
  TestBook book;
  book.entries = {{"index.html", ToBytes("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">")},
                  {"pages\\p1.html", ToBytes("<p>one</p>")}};
  return book;
}

// The table follows the prefix directly. It opens with a 4-byte count; each entry is then a
// NameLength word, the name, a DataLength word and the data.
size_t TableOffset(const TestBook& book) { return book.prefix.size(); }

// Each case builds one damaged package, and verify must exit with 1, print the expected problem on
// its output and start its error stream with the tool's name.
TEST(VerifyTest, NamesTheProblemOfADamagedPackage) {
  struct Case {
    std::string label;
    std::function<Bytes()> make;
    // Only a part of the expected output, so a case can leave out details such as the exact
    // offset.
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"cut short", [] { const Bytes b = GoodBook().Build(); return Bytes(b.begin(), b.end() - 30); },
       "error: package: no book trailer in the file's last 8000 bytes"},
      {"header size", [] {
         Bytes b = GoodBook().Build();
         // The HeaderSize word sits just before the 24-byte trailer, hence 24 + 4 = 28 bytes from
         // the end.
         book::StoreInt32(&b[b.size() - 28], 1023);
         return b;
       }, "error: header: HeaderSize is 1023, not 1024"},
      {"length past the end", [] {
         TestBook t = GoodBook();
         Bytes b = t.Build();
         // The second entry's DataLength: behind its NameLength word and 13 name bytes.
         const size_t second = TableOffset(t) + 4 + 8 + 10 + t.entries[0].data.size();
         // Claims 1048576 data bytes for an entry that has 10.
         book::StoreInt32(&b[second + 4 + 13], 1 << 20);
         return b;
       }, "error: entry 2 at offset"},
      {"zero length", [] {
         TestBook t = GoodBook();
         Bytes b = t.Build();
         // Skips the count (4), the first NameLength (4) and the 10 characters of "index.html",
         // which puts the first DataLength 18 bytes into the table.
         book::StoreInt32(&b[TableOffset(t) + 4 + 4 + 10], 0);
         return b;
       }, "(index.html): DataLength is 0"},
      {"name leaves the folder", [] {
         TestBook t = GoodBook();
         t.entries.push_back({"..\\evil.txt", ToBytes("x")});
         return t.Build();
       }, "(..\\evil.txt): has a \"..\" component"},
      {"device name", [] {
         TestBook t = GoodBook();
         // Windows reserves AUX even with an extension, so such a file could not be created
         // normally on extraction.
         t.entries.push_back({"pages\\aux.html", ToBytes("x")});
         return t.Build();
       }, "(pages\\aux.html): uses the reserved device name \"aux.html\""},
      {"case collision", [] {
         TestBook t = GoodBook();
         // Windows file names normally ignore case, so both entries would land on the same file.
         t.entries.push_back({"PAGES\\P1.html", ToBytes("x")});
         return t.Build();
       }, "differs from \"pages\\p1.html\" only in letter case"},
      {"count mismatch", [] {
         TestBook t = GoodBook();
         Bytes b = t.Build();
         // Changes only the count at the head of the table; the header still says 2, and the two
         // must agree.
         book::StoreInt32(&b[TableOffset(t)], 3);
         return b;
       }, "error: entry table: TableCount is 3 but the header's EntryCount is 2"},
      {"table outside", [] {
         TestBook t = GoodBook();
         Bytes b = t.Build();
         // The header keeps TableOffset 40 bytes from its start. 1 << 30 is the 1073741824 in the
         // message.
         book::StoreInt32(&b[book::testing::HeaderStart(b) + 40], 1 << 30);
         return b;
       }, "error: header: TableOffset 1073741824 lies outside the file"},
      {"main file missing", [] {
         TestBook t = GoodBook();
         // Set before Build, so the package is consistent in its layout and only the name has no
         // entry to match.
         t.mainFile = "cover.html";
         return t.Build();
       }, "error: header: the main file \"cover.html\" is not among the entries"},
      {"bad book id", [] {
         TestBook t = GoodBook();
         // As a folder name ".." means the parent, so it cannot name a folder of the book's own.
         t.id = "..";
         return t.Build();
       }, "error: header: the book id \"..\" is not a plain, non-empty folder name"},
  };
  ScratchFolder scratch;
  for (const Case& c : cases) {
    // The cases share one file name, so the label is what tells a failure's case apart.
    SCOPED_TRACE(c.label);
    WriteBytes(scratch / "damaged.exe", c.make());
    const ToolResult result = RunTool(kTool, {"verify", (scratch / "damaged.exe").string()}, scratch);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find(c.problem), std::string::npos) << result.out;
    // rfind with position 0 can match only at the start, which makes this a "starts with" test.
    EXPECT_EQ(result.err.rfind("bookpack: ", 0), 0u) << result.err;
  }
}

TEST(VerifyTest, CleanPackageExitsZeroAndWarningsKeepZero) {
  ScratchFolder scratch;
  TestBook clean = GoodBook();
  // 7999 is one less than the 8000 bytes named in the message for a missing trailer, so this tries
  // the far edge of the search.
  clean.suffix = Bytes(7999, 0);  // a signature behind the trailer is allowed
  WriteBytes(scratch / "clean.exe", clean.Build());
  ToolResult result = RunTool(kTool, {"verify", (scratch / "clean.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_NE(result.out.find("2 entries, 0 problems, 0 warnings"), std::string::npos) << result.out;

  TestBook oldMode = GoodBook();
  // Only the page's content changes, dropping the meta tag. That is worth a warning but not a
  // failure, so the exit code must stay 0.
  oldMode.entries[0].data = ToBytes("<html>no meta</html>");
  WriteBytes(scratch / "old.exe", oldMode.Build());
  result = RunTool(kTool, {"verify", (scratch / "old.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_NE(result.out.find("warning: index.html: has no X-UA-Compatible meta tag"), std::string::npos)
      << result.out;
}

TEST(ListTest, JsonHasTheDocumentedFields) {
  ScratchFolder scratch;
  TestBook t = GoodBook();
  t.runDirect = 2;
  const Bytes file = t.Build();
  WriteBytes(scratch / "book.exe", file);
  const ToolResult result = RunTool(kTool, {"list", (scratch / "book.exe").string(), "--json"}, scratch);
  // Stops here on failure, since parsing output that is not JSON would throw and hide the tool's
  // own message.
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto json = nlohmann::json::parse(result.out);
  EXPECT_EQ(json["file"], (scratch / "book.exe").string());
  EXPECT_EQ(json["fileSize"], file.size());
  EXPECT_EQ(json["trailerOffset"], file.size() - 24);
  const auto& h = json["header"];
  EXPECT_EQ(h["bookId"], t.id);
  EXPECT_EQ(h["mainFile"], "index.html");
  EXPECT_EQ(h["runDirect"], 2);  // the byte as stored, not what it means
  EXPECT_EQ(h["entryCount"], 2);
  EXPECT_EQ(h["tableOffset"], t.prefix.size());
  // Counted back from the end of the file: 24 for the trailer, 4 for the HeaderSize word, 1024 for
  // the header and 72 more, so the table ends 1124 bytes before the end.
  EXPECT_EQ(h["tableEnd"], file.size() - 24 - 4 - 1024 - 2 * 36);
  EXPECT_EQ(h["builderMark"], 1000);
  // Must hold before the second entry is read below.
  ASSERT_EQ(json["entries"].size(), 2u);
  const auto& second = json["entries"][1];
  EXPECT_EQ(second["name"], "pages\\p1.html");
  EXPECT_EQ(second["size"], 10);
  const int64_t offset = second["offset"];
  // Looks up the reported offset in the bytes that were written, so the tool is checked against
  // the file and not against its own figures.
  EXPECT_EQ(book::LoadInt32(&file[static_cast<size_t>(offset)]), 13);  // its NameLength word
  // Past the NameLength word, the 13-character name and the DataLength word, the data starts 21
  // bytes after the entry.
  EXPECT_EQ(second["dataOffset"], offset + 4 + 13 + 4);
}

TEST(ListTest, TextShowsHeaderAndEntriesAndRefusesANonPackage) {
  ScratchFolder scratch;
  WriteBytes(scratch / "book.exe", GoodBook().Build());
  ToolResult result = RunTool(kTool, {"list", (scratch / "book.exe").string()}, scratch);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // GoodBook sets no id, so this is the one TestBook starts with.
  EXPECT_NE(result.out.find("book id       0123456789abcdef0123456789abcdef"), std::string::npos);
  EXPECT_NE(result.out.find("pages\\p1.html"), std::string::npos) << result.out;

  WriteText(scratch / "plain.exe", "MZ and nothing appended");
  result = RunTool(kTool, {"list", (scratch / "plain.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("bookpack: error: package: no book trailer"), std::string::npos) << result.err;
  // This file was never written. The message differs from the one for a file that opens but holds
  // no package, though both exit with 1.
  result = RunTool(kTool, {"list", (scratch / "missing.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("bookpack: cannot open"), std::string::npos) << result.err;
}

// Exit code 2 is kept for a wrong command line, apart from the 1 for a file that is missing or
// bad.
TEST(UsageTest, UsageErrorsExitTwoAndHelpShowsAnExample) {
  ScratchFolder scratch;
  // The two ids fail for different reasons: "0123" is too short, while the other has 32 characters
  // but ends in "g", which is no hex digit.
  const std::vector<std::vector<std::string>> misuses = {
      {},
      {"pack"},
      {"build", "book"},
      {"build", "book", "--main", "index.html"},
      {"build", "book", "--main", "index.html", "-o", "x.exe", "--id", "0123"},
      {"build", "book", "--main", "index.html", "-o", "x.exe", "--id", "0123456789abcdef0123456789abcdeg"},
      {"list"},
      {"list", "a.exe", "--xml"},
      {"extract", "a.exe"},
  };
  for (const auto& args : misuses) {
    const ToolResult result = RunTool(kTool, args, scratch);
    // The first misuse has no arguments, so args[0] may be read only after the empty check.
    EXPECT_EQ(result.exitCode, 2) << (args.empty() ? "(no arguments)" : args[0]);
    EXPECT_EQ(result.err.rfind("bookpack: ", 0), 0u) << result.err;
  }
  for (const char* command : {"build", "list", "verify", "extract"}) {
    const ToolResult help = RunTool(kTool, {command, "--help"}, scratch);
    EXPECT_EQ(help.exitCode, 0) << command;
    // The example must name the command that was asked about, so one general help text for the
    // four commands would fail unless it held such an example for each.
    EXPECT_NE(help.out.find(std::string("Example:\n  bookpack ") + command), std::string::npos)
        << help.out;
  }
}

}  // namespace
}  // namespace bookpack::testing
