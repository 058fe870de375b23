// The audit in memory: every refusal the launcher would make recorded in its reading order
// rather than the first alone, the table read exactly as far as the launcher reads it, the
// portability findings only when asked for, and each entry's data checked against its key.
#include "tools/bookpack/package/PackageAudit.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/bookpack/ExpectedPackage.h"
#include "tests/support/PackageLayout.h"
#include "tools/bookpack/book/FindingReport.h"

namespace bookpack::testing {
namespace {

using book::testing::MemorySource;
using book::testing::PackageLayout;
using book::testing::TestBook;
using book::testing::ToBytes;

// The undamaged baseline, which the tests copy or damage. The id and main file name keep
// TestBook's defaults, and since the audit of this book is clean, that default main file must be
// among these three entries. style.css has to stay the third entry: the damage cases and the
// renamed entry address it by index 2 and spell out its name.
TestBook GoodBook() {
  TestBook book;
  book.prefix = MinimalLauncher();
  book.entries = {{"index.html", ToBytes("<p>cover</p>")},
                  {"pages\\one.html", ToBytes("<p>one</p>")},
                  {"style.css", ToBytes("p{}")}};
  return book;
}

PackageAudit Audited(const Bytes& bytes, bool portability) {
  MemorySource source(bytes);
  return AuditPackage(source, portability);
}

// Returns only what the data check finds. The findings of the audit itself are dropped here, so a
// package with a damaged structure has to be tested through Audited instead.
Findings DataFindings(const Bytes& bytes) {
  MemorySource source(bytes);
  return AuditEntryData(source, AuditPackage(source, false));
}

// Findings are compared as printed text, so the tests fix the severity, the wording and the order
// together.
std::vector<std::string> Lines(const Findings& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) out.push_back(FormatFinding(f));
  return out;
}

TEST(PackageAuditTest, AGoodPackageIsReadWholeWithoutAFinding) {
  const TestBook book = GoodBook();
  const Bytes bytes = KeyedPackage(book);
  // A good book must stay silent in both modes; a portability rule that fires on ordinary names
  // would fail the second pass.
  for (const bool portability : {false, true}) {
    const PackageAudit audit = Audited(bytes, portability);
    EXPECT_TRUE(audit.findings.empty()) << ::testing::PrintToString(Lines(audit.findings));
    EXPECT_EQ(audit.fileSize, static_cast<int64_t>(bytes.size()));
    // Asserted rather than expected, because the next line dereferences it; the header and the
    // entry count below are asserted for the same reason.
    ASSERT_TRUE(audit.trailerOffset);
    EXPECT_EQ(*audit.trailerOffset, static_cast<int64_t>(PackageLayout(bytes).trailer));
    EXPECT_EQ(audit.headerSizeWord, book::kHeaderSize);
    ASSERT_TRUE(audit.header);
    EXPECT_EQ(audit.header->BookId, book.id);
    EXPECT_EQ(audit.header->MainFileName, book.mainFile);
    EXPECT_TRUE(audit.tableComplete);
    ASSERT_EQ(audit.entries.size(), book.entries.size());
    for (size_t i = 0; i < book.entries.size(); ++i) {
      EXPECT_EQ(audit.entries[i].Name, book.entries[i].name);
      EXPECT_EQ(audit.entries[i].DataLength, static_cast<int32_t>(book.entries[i].data.size()));
      EXPECT_EQ(audit.entries[i].DataOffset,
                static_cast<int64_t>(PackageLayout(bytes).entries[i].data));
    }
  }
  EXPECT_TRUE(DataFindings(bytes).empty());
}

// A package with something wrong in its header, in an entry's name and in the book as a whole:
// each is reported, in the order the launcher meets them; what only a reader's Windows trips
// on comes with portability alone.
TEST(PackageAuditTest, RecordsEveryRefusalInReadingOrder) {
  TestBook book = GoodBook();
  book.id = "Not-Hex";
  book.mainFile = "..\\outside.html";
  // The first name enters pages, the first ".." returns to the book folder and the second leaves
  // it. The other three are acceptable to the launcher and matter only to the portability run: one
  // device name, and one pair that differs in letter case.
  book.entries = {{"pages\\..\\..\\evil.html", ToBytes("evil")},
                  {"con.txt", ToBytes("device")},
                  {"Index.html", ToBytes("one")},
                  {"index.html", ToBytes("two")}};
  const Bytes bytes = KeyedPackage(book);
  const PackageLayout layout(bytes);
  // Offsets are taken from the built bytes, so the expected text follows any change of layout.
  // Findings count entries from 1, the layout from 0.
  const std::string first = "entry 1 at offset " + std::to_string(layout.entries[0].nameLengthWord);
  const std::string second =
      "entry 2 at offset " + std::to_string(layout.entries[1].nameLengthWord);
  const std::vector<std::string> launcher = {
      "degrades: header: the book id \"Not-Hex\" is not 32 lowercase hex digits as packages carry",
      "error: header: the main file name \"..\\outside.html\" leaves the book folder",
      "error: " + first +
          " (pages\\..\\..\\evil.html): has a \"..\" component, so the "
          "launcher refuses it as leaving the book folder",
      "error: header: the main file \"..\\outside.html\" is not among the entries",
  };
  const PackageAudit audit = Audited(bytes, false);
  EXPECT_EQ(Lines(audit.findings), launcher);
  // None of these refusals ends the reading: the table is still read to its end and all four
  // entries are kept.
  EXPECT_TRUE(audit.tableComplete);
  EXPECT_EQ(audit.entries.size(), book.entries.size());

  std::vector<std::string> portable = launcher;
  // Position 3 is the line about the missing main file. Inserting there puts entry 2 after entry 1
  // but before the findings on the book as a whole; the letter case collision, which needs all the
  // names, comes last.
  portable.insert(portable.begin() + 3, "error: " + second +
                                            " (con.txt): uses the reserved device name \"con.txt\" "
                                            "as a path component");
  portable.push_back(
      "error: index.html: differs from \"Index.html\" only in letter case, and Windows would "
      "store both as one file");
  EXPECT_EQ(Lines(Audited(bytes, true).findings), portable);
}

// A damage that stops the launcher's reading: the audit records it, what was read up to it,
// and nothing it could only have found beyond.
TEST(PackageAuditTest, StopsReadingWhereTheLauncherStops) {
  const Bytes good = KeyedPackage(GoodBook());
  const PackageLayout layout(good);
  // Each call damages a fresh copy, so no case carries the damage of another.
  const auto damaged = [&](std::function<void(Bytes&)> damage) {
    Bytes b = good;
    damage(b);
    return b;
  };
  // The returned function captures by value because it runs after this call has ended and its
  // parameters are gone.
  const auto word = [](size_t at, int32_t value) {
    return [at, value](Bytes& b) { book::StoreInt32(&b[at], value); };
  };
  struct Case {
    const char* label;
    Bytes bytes;
    std::string finding;  // the only one
    bool header;          // read
    size_t entries;       // read
  };
  const std::string third =
      "entry 3 at offset " + std::to_string(layout.entries[2].nameLengthWord) + " (style.css): ";
  // The cases follow the reading order, and the last two columns show how far it came. A negative
  // name length leaves 2 entries, since the third cannot be read; a bad data length leaves 3, as
  // that entry's name and length are already known, which is also why only those findings give the
  // name. The overrun is data offset plus length minus file size: data at 5000 in a file of 6000
  // bytes would give 5000 + 1048576 - 6000 = 1047576.
  const std::vector<Case> cases = {
      {"no trailer", Bytes(good.begin(), good.end() - 1),
       "error: package: no book trailer in the file's last 8000 bytes; this file holds no book "
       "package",
       false, 0},
      {"header size", damaged(word(layout.headerSizeWord, 1000)),
       "error: header: HeaderSize is 1000, not 1024", false, 0},
      {"table outside", damaged(word(layout.TableOffset(), static_cast<int32_t>(good.size()))),
       "error: header: TableOffset " + std::to_string(good.size()) + " lies outside the file", true,
       0},
      {"counts differ", damaged(word(layout.table, 2)),
       "error: entry table: TableCount is 2 but the header's EntryCount is 3", true, 0},
      {"negative count", damaged([&](Bytes& b) {
         // Both counts are changed, because a difference between them is a refusal of its own, as
         // in the case above.
         word(layout.table, -1)(b);
         word(layout.EntryCount(), -1)(b);
       }),
       "error: header: EntryCount is negative (-1)", true, 0},
      {"negative name length", damaged(word(layout.entries[2].nameLengthWord, -5)),
       "error: entry 3 at offset " + std::to_string(layout.entries[2].nameLengthWord) +
           ": NameLength is negative (-5)",
       true, 2},
      {"no data", damaged(word(layout.entries[2].dataLengthWord, 0)),
       "error: " + third + "DataLength is 0; the launcher stops at an entry without data", true, 3},
      {"data past the end", damaged(word(layout.entries[2].dataLengthWord, 1 << 20)),
       "error: " + third + "its data runs " +
           std::to_string(layout.entries[2].data + (1 << 20) - good.size()) +
           " bytes past the end of the file",
       true, 3},
  };
  for (const Case& c : cases) {
    // Portability is on, so the single finding also shows that a stopped reading adds no
    // portability findings.
    const PackageAudit audit = Audited(c.bytes, true);
    EXPECT_EQ(Lines(audit.findings), std::vector<std::string>{c.finding}) << c.label;
    EXPECT_EQ(audit.header.has_value(), c.header) << c.label;
    EXPECT_EQ(audit.entries.size(), c.entries) << c.label;
    EXPECT_FALSE(audit.tableComplete) << c.label;
    // The later checks must stay silent after an incomplete audit, even where 2 or 3 entries were
    // read.
    MemorySource source(c.bytes);
    EXPECT_TRUE(AuditEntryData(source, audit).empty()) << c.label;
    EXPECT_TRUE(AuditPages(source, audit).empty()) << c.label;
  }
}

// The keys in the entry index: a changed byte is found in its entry and no other, keys that
// were never the content's are found in every entry, and a package without an index says so.
TEST(PackageAuditTest, EachEntrysDataIsCheckedAgainstItsKey) {
  const TestBook book = GoodBook();
  const Bytes good = KeyedPackage(book);
  const PackageLayout layout(good);
  const auto subject = [&](size_t i) {
    return "entry " + std::to_string(i + 1) + " at offset " +
           std::to_string(layout.entries[i].nameLengthWord) + " (" + book.entries[i].name + ")";
  };
  const std::string changed =
      ": its name or data differ from what was packed (the entry key does not match): the book "
      "was changed or damaged after it was built";

  Bytes oneByte = good;
  // Flipping one bit always changes the byte, here "<" from 0x3C to 0x1C, and leaves every length
  // and offset intact.
  oneByte[layout.entries[1].data] ^= 0x20;
  EXPECT_EQ(Lines(DataFindings(oneByte)),
            std::vector<std::string>{"error: " + subject(1) + changed});

  Bytes renamed = good;
  // The new name has the same length, so nothing moves. The finding quotes the name as now stored,
  // so subject(2) would not match.
  renamed[layout.entries[2].name] = 'S';
  const std::string renamedSubject =
      "entry 3 at offset " + std::to_string(layout.entries[2].nameLengthWord) + " (Style.css)";
  EXPECT_EQ(Lines(DataFindings(renamed)),
            std::vector<std::string>{"error: " + renamedSubject + changed});

  std::vector<std::string> everyEntry;
  for (size_t i = 0; i < book.entries.size(); ++i)
    everyEntry.push_back("error: " + subject(i) + changed);
  // The subjects come from the keyed package's layout, so this holds only while both builds place
  // the entries at the same offsets.
  EXPECT_EQ(Lines(DataFindings(book.Build())), everyEntry);  // TestBook's keys are counters

  Bytes pointsElsewhere = good;
  // Only the first entry's index record changes. The wrong offset is reported in place of a key
  // mismatch, and the second entry, whose own record is intact, is not reported.
  book::StoreInt32(&pointsElsewhere[layout.IndexEntryOffset(0)],
                   static_cast<int32_t>(layout.entries[1].nameLengthWord));
  EXPECT_EQ(Lines(DataFindings(pointsElsewhere)),
            std::vector<std::string>{
                "error: " + subject(0) + ": the entry index points to offset " +
                std::to_string(layout.entries[1].nameLengthWord) + ", not to this entry"});

  TestBook unindexed = GoodBook();
  // Without an index there is one finding for the package, not one for each entry, and it is a
  // degradation rather than an error.
  unindexed.withIndex = false;
  EXPECT_EQ(Lines(DataFindings(unindexed.Build())),
            std::vector<std::string>{"degrades: entry index: the package has no entry index, so "
                                     "its data cannot be checked (bookpack always writes one)"});
}

}  // namespace
}  // namespace bookpack::testing
