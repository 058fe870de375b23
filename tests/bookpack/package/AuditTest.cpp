// bookpack list and verify on good and damaged packages, the JSON form, and usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "tests/bookpack/ExpectedPackage.h"
#include "tests/support/PackageLayout.h"

namespace bookpack::testing {
namespace {

// Drives the built bookpack executable as a user would: a book is assembled in memory, written
// into a scratch folder, handed to the tool through RunTool, and judged by exit code, standard
// output and standard error. GoodBook supplies the common starting point, and tests either change
// that TestBook before it is built or patch single bytes of the finished package at offsets
// PackageLayout works out. The moment of the change matters: what is altered before KeyedPackage
// gets matching keys, what is altered afterwards does not. Exit code 0 stands for an accepted
// book, 1 for problems or an unreadable file, 2 for wrong usage.
const fs::path kTool = BOOKPACK_EXE;
using book::testing::PackageLayout;
using book::testing::TestBook;
using book::testing::ToBytes;

// A package of the kind bookpack writes, with the entry table at the stub's end.
TestBook GoodBook() {
  TestBook book;
  // Tests address these entries by position and by count: entries[0] is index.html, entries[1] is
  // pages\p1.html, and reports are expected to say 2 entries. Both pages carry the mode tag and
  // the link leads back to an existing entry, so the pages themselves cause no warning; a change
  // here shifts the counts checked further down.
  book.entries = {
      {"index.html", ToBytes("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">")},
      {"pages\\p1.html", ToBytes("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"
                                 "<p>one</p><a href=\"../index.html\">back</a>")}};
  // The launcher part decides where the entry table starts: the list test expects tableOffset to
  // equal this prefix's size. Signed also needs a launcher with a PE header here, since it writes
  // into that header.
  book.prefix = MinimalLauncher();
  return book;
}

// Each damage is named, and the report is still whole, down to its summary line: a
// TableOffset no launcher part can end at as much as bytes hidden between the entries, the
// index and the header.
TEST(VerifyTest, NamesTheProblemOfADamagedPackage) {
  // Other bytes put in at `at`, with the header's TableEnd moved by `tableEndMoves` of them.
  const auto inserted = [](Bytes b, size_t at, size_t count, bool tableEndMoves) {
    // The layout is read before anything is inserted. Its offsets describe the package as it came
    // in and go stale for everything behind `at` once the bytes are in.
    const PackageLayout layout(b);
    // True keeps TableEnd in step with data pushed back by the insertion, so the gap lies in front
    // of TableEnd. False leaves the stored value alone, so the gap lies between the index and the
    // header. The field has to be patched first, because the insertion moves the header that holds
    // it.
    if (tableEndMoves) {
      const int32_t tableEnd = book::LoadInt32(&b[layout.TableEnd()]);
      book::StoreInt32(&b[layout.TableEnd()], tableEnd + static_cast<int32_t>(count));
    }
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), count, 'Z');
    return b;
  };
  const auto withTableOffset = [](int32_t offset) {
    // A fresh book for each call, so no case sees the offset that another one wrote.
    Bytes b = GoodBook().Build();
    book::StoreInt32(&b[PackageLayout(b).TableOffset()], offset);
    return b;
  };
  // The package is made only when the loop calls make. The problem text is a fragment to be found
  // in the output, cut off where the rest would depend on the layout, such as an entry's offset.
  struct Case {
    std::string label;
    std::function<Bytes()> make;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"cut short",
       [] {
         const Bytes b = GoodBook().Build();
         // The trailer closes the package, so losing 30 bytes at the end leaves nothing the scan
         // could recognise.
         return Bytes(b.begin(), b.end() - 30);
       },
       "error: package: no book trailer in the file's last 8000 bytes"},
      {"header size",
       [] {
         Bytes b = GoodBook().Build();
         book::StoreInt32(&b[PackageLayout(b).headerSizeWord], 1023);
         return b;
       },
       "error: header: HeaderSize is 1023, not 1024"},
      {"length past the end",
       [] {
         Bytes b = GoodBook().Build();
         // 1 << 20 is 1,048,576 bytes, far more than this small file holds behind the entry. The
         // second entry is used, so the first one still reads normally and the report has to count
         // to 2.
         book::StoreInt32(&b[PackageLayout(b).entries[1].dataLengthWord], 1 << 20);
         return b;
       },
       "error: entry 2 at offset"},
      {"zero length",
       [] {
         Bytes b = GoodBook().Build();
         // Only the length word changes; the name is still readable, which is why the message can
         // give index.html.
         book::StoreInt32(&b[PackageLayout(b).entries[0].dataLengthWord], 0);
         return b;
       },
       "(index.html): DataLength is 0"},
      {"name leaves the folder",
       [] {
         TestBook t = GoodBook();
         // TestBook writes names as they are given, so a forbidden name needs no patching of
         // bytes. The same holds for the device names and the case collision below.
         t.entries.push_back({"..\\evil.txt", ToBytes("x")});
         return t.Build();
       },
       "(..\\evil.txt): has a \"..\" component"},
      {"device name",
       [] {
         TestBook t = GoodBook();
         // Windows reserves AUX in every folder and with an extension too, so neither the pages
         // folder nor .html makes the name usable.
         t.entries.push_back({"pages\\aux.html", ToBytes("x")});
         return t.Build();
       },
       "(pages\\aux.html): uses the reserved device name \"aux.html\""},
      {"console device name",
       [] {
         TestBook t = GoodBook();
         // The blank before the dot is the point of this case: the name must be recognised as
         // CONOUT$ although a space follows it, and the message must still quote the whole
         // component.
         t.entries.push_back({"pages\\CONOUT$ .txt", ToBytes("x")});
         return t.Build();
       },
       "(pages\\CONOUT$ .txt): uses the reserved device name \"CONOUT$ .txt\""},
      {"case collision",
       [] {
         TestBook t = GoodBook();
         // The two names differ as bytes but mean one file on Windows, where the second would
         // overwrite the first.
         t.entries.push_back({"PAGES\\P1.html", ToBytes("x")});
         return t.Build();
       },
       "differs from \"pages\\p1.html\" only in letter case"},
      {"count mismatch",
       [] {
         Bytes b = GoodBook().Build();
         // `table` is the position of the TableCount word. Just that word is raised to 3; the
         // header's EntryCount and the entries stay at 2, so the two counts contradict each other.
         book::StoreInt32(&b[PackageLayout(b).table], 3);
         return b;
       },
       "error: entry table: TableCount is 3 but the header's EntryCount is 2"},
      {"table outside",
       [] {
         Bytes b = GoodBook().Build();
         // 1 << 30 is 1073741824, still a positive int32, so this case reaches the upper bound
         // check; the negative offsets below test the lower one.
         book::StoreInt32(&b[PackageLayout(b).TableOffset()], 1 << 30);
         return b;
       },
       "error: header: TableOffset 1073741824 lies outside the file"},
      {"main file missing",
       [] {
         TestBook t = GoodBook();
         t.mainFile = "cover.html";
         return t.Build();
       },
       "error: header: the main file \"cover.html\" is not among the entries"},
      {"bad book id",
       [] {
         TestBook t = GoodBook();
         t.id = "..";
         return t.Build();
       },
       "error: header: the book id \"..\" is not a plain, non-empty folder name"},
      {"negative TableOffset", [&] { return withTableOffset(-1); },
       "error: header: TableOffset -1 lies outside the file"},
      {"most negative TableOffset", [&] { return withTableOffset(INT32_MIN); },
       "error: header: TableOffset -2147483648 lies outside the file"},
      {"TableOffset at the header",
       [&] {
         // The header's own offset lies inside the file, so the range check lets it pass. The word
         // found there is then taken for TableCount and disagrees with EntryCount. The expected
         // text stops before the number, which depends on the header's bytes.
         const Bytes b = GoodBook().Build();
         return withTableOffset(static_cast<int32_t>(PackageLayout(b).header));
       },
       "error: entry table: TableCount is"},
      {"bytes between the last entry and the index",
       [&] {
         const Bytes b = GoodBook().Build();
         const PackageLayout layout(b);
         // TableEnd() gives the position of the header field, and loading from it gives the offset
         // stored there. The new bytes go in at that offset and the field grows by 1080, so the
         // index still starts where TableEnd says and the gap shows up behind the last entry.
         return inserted(b, static_cast<size_t>(book::LoadInt32(&b[layout.TableEnd()])), 1080,
                         true);
       },
       "error: entry table: 1080 bytes of other data lie between the last entry's data and "
       "TableEnd"},
      {"bytes between the index and the header",
       [&] {
         const Bytes b = GoodBook().Build();
         // TableEnd stays as it is, because the index in front of the insertion has not moved;
         // only the header slides back by 96 bytes.
         return inserted(b, PackageLayout(b).header, 96, false);
       },
       "(96 bytes of other data lie between them)"},
      {"bytes between the last entry and the header of a book without index",
       [&] {
         TestBook t = GoodBook();
         t.withIndex = false;
         const Bytes b = t.Build();
         // Without an index TableEnd meets the header directly, so it has to move with the 7
         // bytes. Otherwise the gap would be one between TableEnd and the header, which is a
         // different finding.
         return inserted(b, PackageLayout(b).header, 7, true);
       },
       "error: entry table: 7 bytes of other data lie between the last entry's data and "
       "TableEnd"},
  };
  ScratchFolder scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // One file name serves all cases; each package replaces the one before, and the tool has
    // finished with it by then.
    WriteBytes(scratch / "damaged.exe", c.make());
    const ToolResult result =
        RunTool(kTool, {"verify", (scratch / "damaged.exe").string()}, scratch);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find(c.problem), std::string::npos) << result.out;
    // The whole report: its summary line closes it, whatever the damage, and counts problems.
    const size_t summary = result.out.rfind((scratch / "damaged.exe").string() + ": ");
    // This must stop the test before the next line: substr throws when its start is npos.
    // Searching backwards above picks the last mention of the path, the one in the summary.
    ASSERT_NE(summary, std::string::npos) << result.out;
    // If no line break follows, find returns npos and the length becomes huge, which substr cuts
    // down to the end of the text.
    const std::string line = result.out.substr(summary, result.out.find('\n', summary) - summary);
    EXPECT_NE(line.find(" problem"), std::string::npos) << line;
    // The leading blank matters: " 0 problems" does not match in "10 problems", while a plain "0
    // problems" would.
    EXPECT_EQ(line.find(" 0 problems"), std::string::npos) << line;
    EXPECT_NE(result.err.find("bookpack: " + (scratch / "damaged.exe").string() + " has "),
              std::string::npos)
        << result.err;
    // rfind with position 0 can match only at the very start, so this is a starts-with test. The
    // same idiom is used throughout the tests below.
    EXPECT_EQ(result.err.rfind("bookpack: ", 0), 0u) << result.err;
  }
}

// Four runs show that the exit code follows problems alone: a book with just the launcher's
// warning, one with a page warning as well, the same one with --quiet, and one with a changed
// byte.
TEST(VerifyTest, CleanPackageExitsZeroAndWarningsKeepZero) {
  ScratchFolder scratch;
  TestBook clean = GoodBook();
  // 7999 is the longest tail for which the trailer still reaches into the last 8000 bytes: 8000 -
  // 7999 leaves one byte of the scanned range for its end.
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
  // The page is replaced before KeyedPackage runs, so its key fits the new bytes and the missing
  // tag remains a warning. Patching the finished package instead, as done further down, gives a
  // key error.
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
  // This book does have warnings, as the run before showed, so empty output means that --quiet
  // drops them together with the summary line.
  EXPECT_EQ(result.out, "");
  Bytes damaged = KeyedPackage(GoodBook());
  damaged[PackageLayout(damaged).entries[0].data] ^= 1;  // index.html's first data byte
  WriteBytes(scratch / "damaged.exe", damaged);
  result = RunTool(kTool, {"verify", "-q", (scratch / "damaged.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out.rfind("error: entry 1 at offset ", 0), 0u) << result.out;
  // Exactly one line break: the problem's own line, without the launcher's warning and without a
  // summary.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
}

// The launcher never reads the index, so a changed byte reads as a different book unless
// verify hashes the data itself.
TEST(VerifyTest, ChecksEveryEntrysBytesAgainstItsKey) {
  const TestBook t = GoodBook();
  // The offsets are measured once and then applied to packages built anew in the loop, so
  // KeyedPackage has to lay out the same book identically each time.
  const PackageLayout layout(KeyedPackage(t));
  const book::testing::EntryRecord& first = layout.entries[0];   // index.html
  const book::testing::EntryRecord& second = layout.entries[1];  // pages\p1.html
  struct Case {
    std::string label;
    size_t at;  // the byte to change
    std::string problem;
  };
  // `end` is one past the data, hence the - 1. Offset 3 in the name pages\p1.html is the letter e,
  // and flipping 0x20 turns it into E: the name stays valid and only the key can reveal the
  // change. The last case leaves the entry alone and changes the index's record instead.
  const std::vector<Case> cases = {
      {"first data byte", first.data, "entry 1 at offset"},
      {"last data byte", second.end - 1, "entry 2 at offset"},
      {"a name byte", second.name + 3, "entry 2 at offset"},
      {"a stored key", layout.IndexRecord(0) + 5, "entry 1 at offset"},
  };
  ScratchFolder scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes bytes = KeyedPackage(t);
    bytes[c.at] ^= 0x20;
    WriteBytes(scratch / "book.exe", bytes);
    const ToolResult result = RunTool(kTool, {"verify", (scratch / "book.exe").string()}, scratch);
    EXPECT_EQ(result.exitCode, 1) << result.out;
    const size_t line = result.out.find("error: " + c.problem);
    ASSERT_NE(line, std::string::npos) << result.out;
    // The search starts at the entry's own error, so a key message standing in front of it, for
    // some other entry, does not count.
    EXPECT_NE(result.out.find("the entry key does not match", line), std::string::npos)
        << result.out;
  }
  Bytes moved = KeyedPackage(t);
  // The keys stay untouched here. Record 0 still fits index.html's bytes but points to offset 7,
  // so verify must compare the offset as well as the key.
  book::StoreInt32(&moved[layout.IndexEntryOffset(0)], 7);
  WriteBytes(scratch / "book.exe", moved);
  const ToolResult result = RunTool(kTool, {"verify", (scratch / "book.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("the entry index points to offset 7, not to this entry"),
            std::string::npos)
      << result.out;
}

// A signature as signing lays it out: the file padded to 8 bytes, then the certificate
// table, which the PE header's security entry points at. changedAfterBuilding: bytes that
// somebody appended to the book before signing it.
Bytes Signed(TestBook t, size_t signatureSize, size_t changedAfterBuilding = 0) {
  Bytes bytes = KeyedPackage(t);
  bytes.resize(bytes.size() + changedAfterBuilding, 0x55);
  // Rounds up to a multiple of 8: 1001 becomes (1001 + 7) / 8 * 8 = 1008, and 1008 stays 1008.
  // Tests that predict the padding use a formula that must agree with this one.
  bytes.resize((bytes.size() + 7) / 8 * 8, 0);
  // This has to happen after the padding and before the signature is appended, because only then
  // is the current size the signature's offset. The PE format keeps a plain file offset in this
  // entry, unlike in its other directories, followed by the size four bytes later. The launcher
  // must stand at the start of the file for the position to be right.
  book::StoreInt32(&bytes[kSecurityEntryOffset], static_cast<int32_t>(bytes.size()));
  book::StoreInt32(&bytes[kSecurityEntryOffset + 4], static_cast<int32_t>(signatureSize));
  // Filler in place of a real certificate table: the tests depend on where the signature lies and
  // how long it is, not on its contents.
  bytes.resize(bytes.size() + signatureSize, 0x30);
  return bytes;
}

// An installed tool compares the launcher part with the stubs installed beside it.
TEST(VerifyTest, NamesTheLauncherPartAgainstTheInstalledStubs) {
  ScratchFolder scratch;
  const fs::path tool = scratch / "prefix" / "bin" / "bookpack";
  fs::create_directories(tool.parent_path());
  // The tool is copied because it looks for the stubs relative to its own place: from prefix/bin
  // to prefix/share. Run from the build tree it would find none. copy_file does not create
  // folders, so the bin folder is made first.
  fs::copy_file(kTool, tool);
  const fs::path share = scratch / "prefix" / "share" / "pagorin-quivo";
  const Bytes stub32 = MinimalLauncher();
  // 0x8664 is the PE machine value for x64; the default used for the other stub gives a 32-bit
  // launcher.
  const Bytes stub64 = MinimalLauncher({.machine = 0x8664});
  WriteBytes(share / "launcher.exe", stub32);
  WriteBytes(share / "launcher-x64.exe", stub64);
  struct Case {
    std::string label;
    Bytes prefix;
    int exitCode;
    std::string said;
  };
  Bytes altered = stub32;
  // Byte 0x100, or 256, lies within the stub's 328 bytes and affects neither the machine type nor
  // the version, so the report can still describe the launcher while refusing it.
  altered[0x100] ^= 1;
  // With stubs to compare against, an unknown launcher is an error and the exit code is 1. Without
  // any, as in the build tree, the same finding is only a warning.
  const std::vector<Case> cases = {
      {"32-bit", stub32, 0,
       "launcher: the 32-bit launcher 1.2.3.4 installed at " + (share / "launcher.exe").string()},
      {"64-bit", stub64, 0,
       "launcher: the 64-bit launcher 1.2.3.4 installed at " +
           (share / "launcher-x64.exe").string()},
      {"one byte changed", altered, 1,
       "error: launcher: an unknown 32-bit launcher 1.2.3.4 of 328 bytes: it matches none of the "
       "launchers installed"},
      {"not an executable", ToBytes("<html>a page, not a launcher</html>"), 1,
       "error: launcher: the 35 bytes in front of the package are no launcher: the part is not a "
       "Windows executable"},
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
  // Signing rewrites the checksum and the certificate entry of the PE header; the launcher
  // is still the one installed.
  TestBook t = GoodBook();
  t.prefix = stub32;
  WriteBytes(scratch / "signed.exe", Signed(t, 1000));
  // Signed has filled in the security entry inside the launcher part, so the part no longer equals
  // stub32 byte for byte. Exit code 0 needs a comparison that leaves this entry out.
  const ToolResult result = RunTool(tool, {"verify", (scratch / "signed.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_NE(result.out.find("launcher: the 32-bit launcher 1.2.3.4 installed at"),
            std::string::npos)
      << result.out;
}

TEST(SignatureTest, VerifyAndListFindTheBookRightInFrontOfASignatureOfAnySize) {
  ScratchFolder scratch;
  const TestBook t = GoodBook();
  // The same padding that Signed adds: a size with remainder 3 needs 8 - 3 = 5 bytes. The outer %
  // 8 turns the 8 that a remainder of 0 would give into 0.
  const size_t padding = (8 - KeyedPackage(t).size() % 8) % 8;
  // 7992 bytes: the scan of the last 8000 bytes finds the trailer; 10,776 bytes (a chain of
  // today's key sizes with a time stamp and its chain): only the signature's own place does.
  for (const size_t size : {size_t{7992}, size_t{10776}}) {
    SCOPED_TRACE(size);
    // With at most 7 bytes of padding, 7992 + 7 = 7999 bytes follow the trailer at the most, so
    // its end is within the last 8000 bytes whatever the book's size.
    WriteBytes(scratch / "signed.exe", Signed(t, size));
    ToolResult result = RunTool(kTool, {"verify", (scratch / "signed.exe").string()}, scratch);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("signature: " + std::to_string(size) + " bytes at offset " +
                              std::to_string(KeyedPackage(t).size() + padding) + "; " +
                              std::to_string(padding) +
                              " bytes of padding between the book trailer and it"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("2 entries, 0 problems"), std::string::npos) << result.out;
    result = RunTool(kTool, {"list", (scratch / "signed.exe").string(), "--json"}, scratch);
    // The test has to end here on failure, since parse throws on text that is not JSON.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["signature"]["present"], true);
    EXPECT_EQ(json["signature"]["size"], size);
    // The padding counts as bytes behind the trailer but not as part of the signature, so this
    // value and the size above differ by exactly the padding.
    EXPECT_EQ(json["signature"]["bytesAfterTrailer"], padding + size);
  }
}

TEST(SignatureTest, ABookChangedBeforeSigningIsOutOfTheLaunchersReach) {
  ScratchFolder scratch;
  const TestBook t = GoodBook();
  // 2000 bytes appended behind the trailer and then signed with 7000 bytes: the trailer is
  // neither in the last 8000 bytes nor right in front of the signature.
  WriteBytes(scratch / "changed.exe", Signed(t, 7000, 2000));
  ToolResult result = RunTool(kTool, {"verify", (scratch / "changed.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 1);
  // Here the padding follows the 2000 appended bytes, so they belong in the sum before the
  // remainder is taken.
  const size_t padding = (8 - (KeyedPackage(t).size() + 2000) % 8) % 8;
  EXPECT_NE(
      result.out.find("error: signature: the book trailer lies " + std::to_string(2000 + padding) +
                      " bytes in front of the signature; the launcher finds a book only"),
      std::string::npos)
      << result.out;
  // verify still finds the trailer and reads both entries; the distance to the signature is the
  // one problem. list, by contrast, refuses the same file.
  EXPECT_NE(result.out.find("2 entries, 1 problem, "), std::string::npos) << result.out;
  result = RunTool(kTool, {"list", (scratch / "changed.exe").string(), "--json"}, scratch);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("readers get no book"), std::string::npos) << result.err;

  // A security directory that names more bytes than the file holds names no signature.
  Bytes outside = Signed(t, 10776);
  // One more than the 10776 bytes that are there, so offset plus size ends one byte behind the
  // file. Without a usable signature only the scan of the last 8000 bytes is left, and those are
  // all filler.
  book::StoreInt32(&outside[kSecurityEntryOffset + 4], 10777);
  WriteBytes(scratch / "outside.exe", outside);
  result = RunTool(kTool, {"verify", (scratch / "outside.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("this file holds no book package"), std::string::npos) << result.out;
}

TEST(ListTest, JsonHasTheDocumentedFields) {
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
  // The expected offsets come from PackageLayout's own reading of the written bytes, so the tool
  // is not measured against its own output.
  const PackageLayout layout(file);
  EXPECT_EQ(json["trailerOffset"], layout.trailer);
  const auto& h = json["header"];
  EXPECT_EQ(h["bookId"], t.id);
  EXPECT_EQ(h["mainFile"], "index.html");
  EXPECT_EQ(h["runDirect"], 2);  // the byte as stored, not what it means
  EXPECT_EQ(h["entryCount"], 2);
  EXPECT_EQ(h["tableOffset"], t.prefix.size());
  // Here tableEnd is the stored value; the method TableEnd() used elsewhere gives the position of
  // the field that holds it.
  EXPECT_EQ(h["tableEnd"], layout.tableEnd);
  EXPECT_EQ(h["builderMark"], 1000);
  ASSERT_EQ(json["entries"].size(), 2u);
  const auto& second = json["entries"][1];
  EXPECT_EQ(second["name"], "pages\\p1.html");
  EXPECT_EQ(second["size"], t.entries[1].data.size());
  const int64_t offset = second["offset"];
  EXPECT_EQ(offset, layout.entries[1].nameLengthWord);
  // An entry's offset points to its NameLength word, not to its name or data. The word is 13, the
  // length of pages\p1.html: 5 for the folder, 1 for the backslash, 7 for the file.
  EXPECT_EQ(book::LoadInt32(&file[static_cast<size_t>(offset)]), 13);  // its NameLength word
  EXPECT_EQ(second["dataOffset"], layout.entries[1].data);
  EXPECT_EQ(json["signature"]["present"], false);
  EXPECT_EQ(json["signature"]["size"], 0);
}

// The pages of a package are read as the engine will read them on the reader's machine; each
// finding is one warning line in verify and one object in list --json.
TEST(ListTest, VerifyAndJsonReportWhatThePagesAskFor) {
  ScratchFolder scratch;
  TestBook t = GoodBook();
  // One page with three faults: the script stands in front of the mode tag, it is loaded from the
  // web, and the image path differs from the stored name in case. The positions expected in the
  // JSON depend on this exact text: <script starts at column 7 behind the 6 characters of <head>,
  // and <img at column 117.
  t.entries[0].data = ToBytes(
      "<head><script src=\"http://cdn.example/turn.js\"></script>"
      "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"></head><img "
      "src=\"Pages/P1.html\">");
  // The path is relative to the style sheet, not to the main page: from style\,
  // ../images/paper.png leads to images\paper.png, which the book does not contain.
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
    // The line break put in front of both texts ties each match to the start of a line, the first
    // line of the output included.
    EXPECT_NE(("\n" + verify.out).find(std::string("\n") + line), std::string::npos) << line << "\n"
                                                                                     << verify.out;
  }
  // Four findings come from the pages and the fifth from the launcher: one breaks and three
  // degrade, plus the launcher's, makes 1 and 4. The JSON list below holds only the four from the
  // pages.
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
    // Each warning becomes one string, so that a single comparison covers content and order. A
    // finding without a position gets no @ part, and one without a reference ends in a blank. The
    // contains check is needed because reading a missing key from a const json object is
    // undefined.
    reported.push_back(w["page"].get<std::string>() + " " + w["problem"].get<std::string>() + " " +
                       w["severity"].get<std::string>() + " " + w["reference"].get<std::string>() +
                       (w.contains("line") ? " @" + std::to_string(w["line"].get<int>()) + ":" +
                                                 std::to_string(w["column"].get<int>())
                                           : std::string()));
    EXPECT_NE(w["message"].get<std::string>(), "");
  }
  EXPECT_EQ(reported,
            (std::vector<std::string>{"index.html mode-tag-too-late degrades ",
                                      "index.html from-web breaks http://cdn.example/turn.js @1:7",
                                      "index.html letter-case degrades Pages/P1.html @1:117",
                                      "style\\book.css missing degrades ../images/paper.png"}));

  WriteBytes(scratch / "clean.exe", KeyedPackage(GoodBook()));
  const ToolResult clean =
      RunTool(kTool, {"list", (scratch / "clean.exe").string(), "--json"}, scratch);
  ASSERT_EQ(clean.exitCode, 0) << clean.err;
  // The key must be there with an empty array; a missing key would read as null, which is not
  // equal to it.
  EXPECT_EQ(nlohmann::json::parse(clean.out)["pageWarnings"], nlohmann::json::array());
}

// A hostile book's report stays the size of a few findings: 20,000 missing images on one page
// (and on a page of a 100,000-character name) and a name of 40,000 empty components give
// verify and list --json a few lines each, not a line, or a copy of the name, per repeat.
TEST(ListTest, AHostileBooksReportStaysSmall) {
  ScratchFolder scratch;
  TestBook t = GoodBook();
  std::string images = "<html><meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">";
  // Every image has a different name, so the report cannot stay short merely by merging equal
  // references.
  for (int i = 0; i < 20000; ++i) images += "<img src=\"gone" + std::to_string(i) + ".png\">";
  t.entries[0].data = ToBytes(images);
  t.entries.push_back({std::string(100000, 'p') + ".html", ToBytes(images)});
  // 40,000 backslashes in a row make 40,000 empty components. This faulty name is an error, not a
  // warning, and accounts for the exit code 1.
  t.entries.push_back({std::string(40000, '\\') + "x", ToBytes("x")});
  WriteBytes(scratch / "book.exe", KeyedPackage(t));
  const ToolResult verify = RunTool(kTool, {"verify", (scratch / "book.exe").string()}, scratch);
  EXPECT_EQ(verify.exitCode, 1);
  // The limit is lower than the 100,000 characters of the long name, so printing that name in full
  // even once would fail.
  EXPECT_LT(verify.out.size(), 20000u) << verify.out.substr(0, 4000);
  // 20,000 missing images and the launcher's warning make 20001: the total counts findings whose
  // lines are not printed. In the failure message, min keeps the subtraction from wrapping around
  // when the output is shorter than 2000 characters.
  EXPECT_NE(verify.out.find("20001 warnings (breaks: 0, degrades: 20001)"), std::string::npos)
      << verify.out.substr(verify.out.size() - std::min<size_t>(verify.out.size(), 2000));
  const ToolResult list =
      RunTool(kTool, {"list", (scratch / "book.exe").string(), "--json"}, scratch);
  // Each finding names its page in full; three of them on the long page's name at most.
  EXPECT_LT(list.out.size(), 200000u + 3 * 100000u);
  const auto json = nlohmann::json::parse(list.out);
  ASSERT_EQ(json["pageWarnings"].size(), 3u) << list.out.substr(0, 4000);
  // Three findings are written out and the last one carries the number left out: 3 + 19,997 =
  // 20,000.
  EXPECT_EQ(json["pageWarnings"][2]["more"], 20000 - 3);
}

TEST(ListTest, TextShowsHeaderAndEntriesAndRefusesANonPackage) {
  ScratchFolder scratch;
  WriteBytes(scratch / "book.exe", GoodBook().Build());
  ToolResult result = RunTool(kTool, {"list", (scratch / "book.exe").string()}, scratch);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("book id       0123456789abcdef0123456789abcdef"), std::string::npos);
  EXPECT_NE(result.out.find("pages\\p1.html"), std::string::npos) << result.out;

  // An MZ at the start is not enough; what makes a file a book is the trailer.
  WriteText(scratch / "plain.exe", "MZ and nothing appended");
  result = RunTool(kTool, {"list", (scratch / "plain.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("bookpack: error: package: no book trailer"), std::string::npos)
      << result.err;
  result = RunTool(kTool, {"list", (scratch / "missing.exe").string()}, scratch);
  EXPECT_EQ(result.exitCode, 1);
  // The file was never written. The reason is the system's own wording for a missing file, so this
  // line depends on the platform's error texts.
  EXPECT_NE(result.err.find("bookpack: cannot read " + (scratch / "missing.exe").string() +
                            ": No such file or directory"),
            std::string::npos)
      << result.err;
}

// Names come from whoever made the package: an escape sequence in one must reach the
// terminal as text, not as a command.
TEST(ListTest, ControlCharactersInNamesAreShownEscaped) {
  ScratchFolder scratch;
  TestBook t = GoodBook();
  // To a terminal the first sequence sets the window title, up to the 0x07, and the second clears
  // the screen.
  t.entries.push_back({"a\x1b]0;owned\x07\x1b[2Jb.html", ToBytes("x")});
  // A lone 0xE9 byte is not valid UTF-8, so it has to be escaped too, although it is no control
  // character.
  t.entries.push_back({"caf\xe9.html", ToBytes("x")});
  // Printed raw, the line break would start a new output line that looks like an error of the tool
  // itself.
  t.entries.push_back({"x\nerror: forged.html", ToBytes("x")});
  WriteBytes(scratch / "book.exe", KeyedPackage(t));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", (scratch / "book.exe").string()},
        std::vector<std::string>{"verify", (scratch / "book.exe").string()}}) {
    SCOPED_TRACE(args[0]);
    const ToolResult result = RunTool(kTool, args, scratch);
    // Both streams are joined, so that a raw name is caught whichever of them it went to.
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
  // Neither the book folder nor a.exe exists in the scratch folder. Exit code 2 instead of the 1
  // for an unreadable file therefore shows that the arguments are refused first. Of the two ids
  // one is too short, and the other has 32 characters but ends in g, which is no hexadecimal
  // digit.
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
    // The first case has no arguments at all, so args[0] may be read only after the check for
    // empty.
    EXPECT_EQ(result.exitCode, 2) << (args.empty() ? "(no arguments)" : args[0]);
    EXPECT_EQ(result.err.rfind("bookpack: ", 0), 0u) << result.err;
  }
  struct Typo {
    std::vector<std::string> args;
    std::string message;
  };
  // A suggestion is expected only for a near miss such as bulid; pack resembles no command, so the
  // message lists all of them instead.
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
    // The line break at the end pins the whole first line: nothing may follow the suggestion on
    // it.
    EXPECT_EQ(result.err.rfind("bookpack: " + t.message + "\n", 0), 0u) << result.err;
  }
  const ToolResult version = RunTool(kTool, {"--version"}, scratch);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("bookpack ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.back(), '\n');
  // Longer than the bare name, blank and line break, so some version text stands between them,
  // whatever it is.
  EXPECT_GT(version.out.size(), std::string("bookpack \n").size());
  for (const char* command : {"build", "list", "verify", "extract"}) {
    const ToolResult help = RunTool(kTool, {command, "--help"}, scratch);
    EXPECT_EQ(help.exitCode, 0) << command;
    // The example must begin with the command that was asked about, so one general help text for
    // all four would not pass.
    EXPECT_NE(help.out.find(std::string("Example:\n  bookpack ") + command), std::string::npos)
        << help.out;
  }
}

}  // namespace
}  // namespace bookpack::testing
