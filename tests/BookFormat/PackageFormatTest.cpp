// Round trips through the writer and reader, and the layout's edge cases.
#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/MemoryPackage.h"
#include "tests/support/PackageLayout.h"
#include "tests/support/PackageWalk.h"

namespace book::testing {
namespace {

// Books are described as TestBook values, built into package bytes in memory, sometimes damaged,
// and walked by the reader, whose outcome, header and entries are compared with what went in. Most
// tests go through WalkBytes; those that need the reader's separate steps drive TPackageReader
// directly, finding the trailer before reading the header. PackageLayout gives the positions to
// damage, and one test checks it against literal offsets, so an error in the helper cannot hide
// behind the tests that use it. The last tests check the name rule and the writer's own refusals
// without walking a package.
Walk WalkBytes(const Bytes& bytes) {
  MemorySource source(bytes);
  return WalkPackage(source);
}

TEST(PackageRoundTrip, SmallBooksReadBackWhole) {
  // The entry index is optional: with or without it the same header and entries must come back.
  for (bool withIndex : {true, false}) {
    TestBook book;
    book.withIndex = withIndex;
    book.entries.push_back({"a\\b\\c.txt", Bytes(70000, 0x5a)});
    const Walk walk = WalkBytes(book.Build());
    ASSERT_EQ(walk.outcome, Walk::Complete) << "index " << withIndex;
    EXPECT_EQ(walk.header.BookId, book.id);
    EXPECT_EQ(walk.header.MainFileName, book.mainFile);
    // Two entries that TestBook starts with, plus the one pushed above.
    EXPECT_EQ(walk.header.EntryCount, 3);
    EXPECT_EQ(walk.header.BuilderMark, kBuilderMark);
    // ASSERT rather than EXPECT: the loop uses one subscript for both lists, so a difference in
    // size would read outside one of them.
    ASSERT_EQ(walk.entries.size(), book.entries.size());
    for (size_t i = 0; i < walk.entries.size(); ++i) {
      EXPECT_EQ(walk.entries[i].name, book.entries[i].name);
      EXPECT_EQ(walk.entries[i].data, book.entries[i].data);
    }
  }
}

TEST(PackageRoundTrip, EmptyBookHasNoEntries) {
  TestBook book;
  book.entries.clear();
  const Walk walk = WalkBytes(book.Build());
  EXPECT_EQ(walk.outcome, Walk::Complete);
  EXPECT_TRUE(walk.entries.empty());
}

// The one test that spells the format's positions out as numbers, apart from its definitions:
// the bytes the writer lays down, and the layout helper the other tests damage packages with.
TEST(PackageLayout, BytesLandWhereTheFormatSays) {
  TestBook book;
  book.entries = {{"x", ToBytes("yz")}};
  const Bytes file = book.Build();
  // The prefix stands in front of the package, so the table starts at its length. The positions
  // stored below count from the start of the file, not from the start of the package.
  const size_t table = book.prefix.size();
  // TableCount, NameLength, name, DataLength, data.
  EXPECT_EQ(LoadInt32(&file[table]), 1);
  // The words are packed without padding: after the one-byte name the DataLength word starts at
  // table + 9, which is not a multiple of four from the table.
  EXPECT_EQ(LoadInt32(&file[table + 4]), 1);
  EXPECT_EQ(file[table + 8], 'x');
  EXPECT_EQ(LoadInt32(&file[table + 9]), 2);
  // The count word, the entry's two length words, one byte of name and two of data: 15 bytes in
  // all.
  const size_t tableEnd = table + 4 + 8 + 1 + 2;
  // One index record, then the header.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[tableEnd]), 32),
            std::string(31, '0') + "1");
  // The record points at the entry's NameLength word, which is 4 past the table's start because
  // TableCount comes first.
  EXPECT_EQ(LoadInt32(&file[tableEnd + 32]), static_cast<int32_t>(table + 4));
  const size_t header = tableEnd + kIndexRecordSize;
  const PackageLayout layout(file);
  EXPECT_EQ(layout.table, table);
  EXPECT_EQ(layout.entries[0].nameLengthWord, table + 4);
  EXPECT_EQ(layout.entries[0].dataLengthWord, table + 9);
  EXPECT_EQ(layout.tableEnd, tableEnd);
  EXPECT_EQ(layout.IndexEntryOffset(0), tableEnd + 32);
  EXPECT_EQ(layout.header, header);
  EXPECT_EQ(layout.EntryCount(), header + 36);
  EXPECT_EQ(layout.TableOffset(), header + 40);
  EXPECT_EQ(layout.headerSizeWord, header + 1024);
  EXPECT_EQ(layout.trailer, header + 1028);
  EXPECT_EQ(LoadInt32(&file[header]), 1000);
  EXPECT_EQ(LoadInt32(&file[header + 36]), 1);
  EXPECT_EQ(LoadInt32(&file[header + 40]), static_cast<int32_t>(table));
  EXPECT_EQ(LoadInt32(&file[header + 44]), static_cast<int32_t>(tableEnd));
  EXPECT_EQ(file[header + 48], 0);
  // Eleven bytes take in the zero after the ten characters of the name.
  EXPECT_EQ(std::memcmp(&file[header + 49], "index.html", 11), 0);
  // The main file name has 256 bytes, from 49 up to 305; the rest of the 1024-byte header must be
  // zero, so stray bytes from the writer would show here.
  for (size_t i = header + 305; i < header + 1024; ++i) ASSERT_EQ(file[i], 0) << i;
  EXPECT_EQ(LoadInt32(&file[header + 1024]), 1024);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(LoadInt32(&file[header + 1028 + 4 * i]), kTrailerWord);
  }
  // With no suffix the trailer's six words, 24 bytes, end the file.
  EXPECT_EQ(file.size(), header + 1028 + 24);
}

// Edge cases of the layout, each a change to a freshly built package and the outcome expected.
struct LayoutCase {
  const char* what;
  // Runs before the package is built, so the writer lays out the changed book consistently. Null
  // leaves the book as it is.
  void (*change)(TestBook& book);
  // Runs on the finished bytes, for damage that a change to the book does not produce, such as a
  // count that disagrees with the table. Null leaves them alone.
  void (*patch)(Bytes& file);
  Walk::Outcome outcome;
};

// A word of the package, found by the layout helper: `at` picks it.
template <class Pick>
void PutWord(Bytes& file, Pick at, int32_t value) {
  // The position is worked out from the file as it stands before the write. Only these four bytes
  // change, so the other fields keep their old values and disagree with the new one.
  StoreInt32(&file[at(PackageLayout(file))], value);
}
void SetHeaderSize(Bytes& file, int32_t value) {
  PutWord(
      file, [](const PackageLayout& l) { return l.headerSizeWord; }, value);
}
void PutEntryCount(Bytes& file, int32_t value) {
  PutWord(
      file, [](const PackageLayout& l) { return l.EntryCount(); }, value);
}
void PutTableOffset(Bytes& file, int32_t value) {
  PutWord(
      file, [](const PackageLayout& l) { return l.TableOffset(); }, value);
}
// Changes the first entry, so the book must have at least one.
void PutNameLength(Bytes& file, int32_t value) {
  PutWord(
      file, [](const PackageLayout& l) { return l.entries[0].nameLengthWord; }, value);
}
void PutDataLength(Bytes& file, int32_t value) {
  PutWord(
      file, [](const PackageLayout& l) { return l.entries[0].dataLengthWord; }, value);
}

const LayoutCase kLayoutCases[] = {
    {"trailer followed by 7999 bytes is found", [](TestBook& b) { b.suffix = Bytes(7999, 0xE5); },
     nullptr, Walk::Complete},
    {"trailer followed by 8000 bytes is not", [](TestBook& b) { b.suffix = Bytes(8000, 0); },
     nullptr, Walk::NoPackage},
    {"trailer at an odd position", [](TestBook& b) { b.prefix = Bytes(4097, 'M'); }, nullptr,
     Walk::Complete},
    {"trailer at an odd position with odd data behind",
     [](TestBook& b) {
       b.prefix = Bytes(3, 'M');
       b.suffix = Bytes(5, 7);
     },
     nullptr, Walk::Complete},
    {"HeaderSize 1023", nullptr, [](Bytes& f) { SetHeaderSize(f, 1023); }, Walk::BadHeader},
    {"HeaderSize 1025", nullptr, [](Bytes& f) { SetHeaderSize(f, 1025); }, Walk::BadHeader},
    {"seven trailer words", nullptr, [](Bytes& f) { SetHeaderSize(f, kTrailerWord); },
     Walk::BadHeader},
    {"TableCount differs from EntryCount", nullptr, [](Bytes& f) { PutEntryCount(f, 3); },
     Walk::BadTable},
    {"TableOffset before the file", nullptr, [](Bytes& f) { PutTableOffset(f, -4); },
     Walk::BadTable},
    {"TableOffset past the end", nullptr,
     [](Bytes& f) { PutTableOffset(f, static_cast<int32_t>(f.size()) - 3); }, Walk::BadTable},
    {"no entry index", [](TestBook& b) { b.withIndex = false; }, nullptr, Walk::Complete},
    {"junk in front of the header", nullptr,
     [](Bytes& f) {
       // Replace the index with junk: the reader never looks there.
       const PackageLayout layout(f);
       std::memset(&f[layout.tableEnd], 0xEE, layout.header - layout.tableEnd);
     },
     Walk::Complete},
    {"empty book id", [](TestBook& b) { b.id = ""; }, nullptr, Walk::BadHeader},
    {"book id ..", [](TestBook& b) { b.id = ".."; }, nullptr, Walk::BadHeader},
    {"book id .", [](TestBook& b) { b.id = "."; }, nullptr, Walk::BadHeader},
    // Windows would read these as the book root itself, or as another book's folder.
    {"book id ...", [](TestBook& b) { b.id = "..."; }, nullptr, Walk::BadHeader},
    {"book id of one space", [](TestBook& b) { b.id = " "; }, nullptr, Walk::BadHeader},
    {"book id with a trailing dot", [](TestBook& b) { b.id = "abc."; }, nullptr, Walk::BadHeader},
    {"book id with a trailing space", [](TestBook& b) { b.id = "abc "; }, nullptr, Walk::BadHeader},
    {"book id with an inner dot is plain", [](TestBook& b) { b.id = "a.b"; }, nullptr,
     Walk::Complete},
    {"book id with a backslash", [](TestBook& b) { b.id = "a\\b"; }, nullptr, Walk::BadHeader},
    {"book id with a slash", [](TestBook& b) { b.id = "a/b"; }, nullptr, Walk::BadHeader},
    {"book id with a colon", [](TestBook& b) { b.id = "c:"; }, nullptr, Walk::BadHeader},
    {"main file above the folder", [](TestBook& b) { b.mainFile = "..\\x.html"; }, nullptr,
     Walk::BadHeader},
    {"main file with a slash-separated ..", [](TestBook& b) { b.mainFile = "a/../../x"; }, nullptr,
     Walk::BadHeader},
    {"main file rooted", [](TestBook& b) { b.mainFile = "\\x.html"; }, nullptr, Walk::BadHeader},
    {"main file with a drive", [](TestBook& b) { b.mainFile = "c:x.html"; }, nullptr,
     Walk::BadHeader},
    {"empty main file is accepted", [](TestBook& b) { b.mainFile = ""; }, nullptr, Walk::Complete},
    {"entry with zero data", [](TestBook& b) { b.entries[1].data.clear(); }, nullptr,
     Walk::BadEntry},
    {"entry name above the folder", [](TestBook& b) { b.entries[1].name = "a\\..\\..\\evil"; },
     nullptr, Walk::BadEntry},
    {"entry name rooted with a slash", [](TestBook& b) { b.entries[0].name = "/evil"; }, nullptr,
     Walk::BadEntry},
    {"negative NameLength", nullptr, [](Bytes& f) { PutNameLength(f, -1); }, Walk::BadEntry},
    {"NameLength past the end", nullptr, [](Bytes& f) { PutNameLength(f, 0x7fffffff); },
     Walk::CutShort},
    {"negative DataLength", nullptr, [](Bytes& f) { PutDataLength(f, -5); }, Walk::BadEntry},
    {"DataLength past the end", nullptr, [](Bytes& f) { PutDataLength(f, 0x7ffffff0); },
     Walk::CutShort},
};

TEST(PackageLayout, EdgeCases) {
  for (const LayoutCase& c : kLayoutCases) {
    // Each row starts from a fresh book, so no change carries over to the next.
    TestBook book;
    if (c.change) c.change(book);
    Bytes file = book.Build();
    if (c.patch) c.patch(file);
    EXPECT_EQ(WalkBytes(file).outcome, c.outcome) << c.what;
  }
}

TEST(PackageLayout, SevenTrailerWordsAloneAreRefusedByHeaderSize) {
  Bytes file(5000, 0);
  for (int i = 0; i < 7; ++i) {
    file.resize(file.size() + 4);
    StoreInt32(&file[file.size() - 4], kTrailerWord);
  }
  MemorySource source(file);
  TPackageReader reader(source);
  ASSERT_TRUE(reader.FindTrailer());
  // Seven equal words hold two possible runs of six. The later one must be taken: the file is 5028
  // bytes long, so the trailer starts at 5004.
  EXPECT_EQ(reader.TrailerOffset(), static_cast<int64_t>(file.size()) - 24);
  // The word in front of that trailer, at 5000, is the seventh trailer word and is read as the
  // header size, which is not 1024.
  EXPECT_EQ(reader.ReadHeader(), TReadStatus::Refused);
}

TEST(PackageLayout, NearestTrailerToTheEndWins) {
  TestBook book;
  Bytes inner = book.Build();
  TestBook outer;
  outer.id = "ffffffffffffffffffffffffffffffff";
  // A whole package serves as the prefix, so the file holds two trailers, and the id tells which
  // header was read.
  outer.prefix = inner;
  const Walk walk = WalkBytes(outer.Build());
  ASSERT_EQ(walk.outcome, Walk::Complete);
  EXPECT_EQ(walk.header.BookId, outer.id);
}

TEST(PackageLayout, HeaderBeforeTheStartOfTheFileIsCutShort) {
  Bytes file(4, 0);
  // The size word is valid, so the refusal must come from the position: the file is 28 bytes long
  // and a 1024-byte header ending at offset 0 would start at -1024. That counts as CutShort, not
  // Refused.
  StoreInt32(file.data(), kHeaderSize);
  for (int i = 0; i < 6; ++i) {
    file.resize(file.size() + 4);
    StoreInt32(&file[file.size() - 4], kTrailerWord);
  }
  MemorySource source(file);
  TPackageReader reader(source);
  ASSERT_TRUE(reader.FindTrailer());
  EXPECT_EQ(reader.ReadHeader(), TReadStatus::CutShort);
}

TEST(PackageHeader, FixedTextFields) {
  struct Case {
    const char* what;
    std::string id, mainFile;
    // The raw byte stored in the header. Only 1 reads as true; other nonzero values read as false.
    uint8_t runDirect;
    std::string expectId, expectMain;
    bool expectRunDirect;
  };
  const std::string id32 = "0123456789abcdef0123456789ABCDEF";
  // 250 characters and the six of ".xhtml" fill the 256-byte field, leaving no room for a closing
  // zero, so the reader must stop at the field's end.
  const std::string main256 = std::string(250, 'm') + ".xhtml";
  const Case cases[] = {
      {"32-character id has no terminator", id32, "index.html", 0, id32, "index.html", false},
      {"short id is read up to its zero", "abc", "index.html", 0, "abc", "index.html", false},
      {"256-character main file name", "abc", main256, 0, "abc", main256, false},
      {"run direct 1", "abc", "index.html", 1, "abc", "index.html", true},
      {"run direct 2 reads as not set", "abc", "index.html", 2, "abc", "index.html", false},
      {"run direct 255 reads as not set", "abc", "index.html", 255, "abc", "index.html", false},
  };
  for (const Case& c : cases) {
    TestBook book;
    book.id = c.id;
    book.mainFile = c.mainFile;
    book.runDirect = c.runDirect;
    const Walk walk = WalkBytes(book.Build());
    ASSERT_EQ(walk.outcome, Walk::Complete) << c.what;
    EXPECT_EQ(walk.header.BookId, c.expectId) << c.what;
    EXPECT_EQ(walk.header.MainFileName, c.expectMain) << c.what;
    EXPECT_EQ(walk.header.RunDirect, c.expectRunDirect) << c.what;
  }
}

TEST(PackageEntries, NameEndsAtItsFirstZeroByte) {
  TestBook book;
  // The length 7 is given because a string made from the literal alone would stop at the zero and
  // hold only "abc".
  book.entries = {{std::string("abc\0xyz", 7), ToBytes("data")}, {"next", ToBytes("2")}};
  book.mainFile = "abc";
  const Walk walk = WalkBytes(book.Build());
  ASSERT_EQ(walk.outcome, Walk::Complete);
  EXPECT_EQ(walk.entries[0].name, "abc");
  // The name is cut to three characters, yet the reader must still step over all seven stored
  // bytes; stepping over three would misplace this data and the entry after it.
  EXPECT_EQ(walk.entries[0].data, ToBytes("data"));
  EXPECT_EQ(walk.entries[1].name, "next");
}

TEST(PackageNames, StayBelowTheBookFolder) {
  // Names are judged part by part, not by where they lead: "a\\..\\b" would stay inside the folder
  // but is refused, while "a..b" and "..a" pass because no whole part is "..". Both slashes
  // separate parts, a doubled one does not hide the ".." after it, and a leading slash or a colon
  // anywhere is refused.
  const std::pair<const char*, bool> cases[] = {
      {"index.html", true},  {"a\\b\\c.html", true}, {"a..b", true},
      {"..a\\b", true},      {"a/b", true},          {"", true},
      {"..", false},         {"a\\..", false},       {"a\\..\\b", false},
      {"a/../b", false},     {"\\a", false},         {"/a", false},
      {"c:a", false},        {"a\\b:c", false},      {"..\\", false},
      {"a\\\\..\\b", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(StaysBelowBookFolder(name), ok) << name;
}

TEST(PackageWriterChecks, MisuseIsCaught) {
  Bytes out;
  MemorySink sink(out);
  {
    TPackageWriter writer(sink, 0, 1);
    // One entry was announced and none written.
    EXPECT_THROW(writer.Finish({"id", "x"}), std::logic_error);
  }
  {
    TPackageWriter writer(sink, 0, 1);
    writer.BeginEntry("x", 3);
    writer.WriteData(ToBytes("ab"));
    // Two of the three announced bytes are in, so two more would make four.
    EXPECT_THROW(writer.WriteData(ToBytes("cd")), std::logic_error);
    // The entry did not come to exactly its announced three bytes, so the package cannot be
    // finished either.
    EXPECT_THROW(writer.Finish({"id", "x"}), std::logic_error);
  }
  // Positions are stored as signed 32-bit words, whose largest value is 2147483647; this start is
  // one more. The constructor itself throws, before any entry is begun.
  EXPECT_THROW(TPackageWriter(sink, int64_t{1} << 31, 0), std::length_error);
}

}  // namespace
}  // namespace book::testing
