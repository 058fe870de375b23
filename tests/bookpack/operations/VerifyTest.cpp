// Verifying and listing books through the library: damaged packages named, every entry's
// bytes against its key, the launcher part against the stub folders, and signatures.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "tests/bookpack/ExpectedPackage.h"
#include "tests/bookpack/RecordingObserver.h"
#include "tests/support/PackageLayout.h"
#include "tools/bookpack/book/FindingReport.h"
#include "tools/bookpack/operations/ListBook.h"
#include "tools/bookpack/operations/VerifyBook.h"

namespace bookpack::testing {
namespace {

using book::testing::PackageLayout;
using book::testing::TestBook;
using book::testing::ToBytes;

// Each damage is named, and the report is still whole, down to its summary line: a
// TableOffset no launcher part can end at as much as bytes hidden between the entries, the
// index and the header.
TEST(VerifyTest, NamesTheProblemOfADamagedPackage) {
  // Other bytes put in at `at`, with the header's TableEnd moved by `tableEndMoves` of them.
  const auto inserted = [](Bytes b, size_t at, size_t count, bool tableEndMoves) {
    const PackageLayout layout(b);
    if (tableEndMoves) {
      const int32_t tableEnd = book::LoadInt32(&b[layout.TableEnd()]);
      book::StoreInt32(&b[layout.TableEnd()], tableEnd + static_cast<int32_t>(count));
    }
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), count, 'Z');
    return b;
  };
  const auto withTableOffset = [](int32_t offset) {
    Bytes b = GoodBook().Build();
    book::StoreInt32(&b[PackageLayout(b).TableOffset()], offset);
    return b;
  };
  struct Case {
    std::string label;
    std::function<Bytes()> make;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"cut short",
       [] {
         const Bytes b = GoodBook().Build();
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
         book::StoreInt32(&b[PackageLayout(b).entries[1].dataLengthWord], 1 << 20);
         return b;
       },
       "error: entry 2 at offset"},
      {"zero length",
       [] {
         Bytes b = GoodBook().Build();
         book::StoreInt32(&b[PackageLayout(b).entries[0].dataLengthWord], 0);
         return b;
       },
       "(index.html): DataLength is 0"},
      {"name leaves the folder",
       [] {
         TestBook t = GoodBook();
         t.entries.push_back({"..\\evil.txt", ToBytes("x")});
         return t.Build();
       },
       "(..\\evil.txt): has a \"..\" component"},
      {"device name",
       [] {
         TestBook t = GoodBook();
         t.entries.push_back({"pages\\aux.html", ToBytes("x")});
         return t.Build();
       },
       "(pages\\aux.html): uses the reserved device name \"aux.html\""},
      {"console device name",
       [] {
         TestBook t = GoodBook();
         t.entries.push_back({"pages\\CONOUT$ .txt", ToBytes("x")});
         return t.Build();
       },
       "(pages\\CONOUT$ .txt): uses the reserved device name \"CONOUT$ .txt\""},
      {"case collision",
       [] {
         TestBook t = GoodBook();
         t.entries.push_back({"PAGES\\P1.html", ToBytes("x")});
         return t.Build();
       },
       "differs from \"pages\\p1.html\" only in letter case"},
      {"count mismatch",
       [] {
         Bytes b = GoodBook().Build();
         book::StoreInt32(&b[PackageLayout(b).table], 3);
         return b;
       },
       "error: entry table: TableCount is 3 but the header's EntryCount is 2"},
      {"table outside",
       [] {
         Bytes b = GoodBook().Build();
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
         const Bytes b = GoodBook().Build();
         return withTableOffset(static_cast<int32_t>(PackageLayout(b).header));
       },
       "error: entry table: TableCount is"},
      {"bytes between the last entry and the index",
       [&] {
         const Bytes b = GoodBook().Build();
         const PackageLayout layout(b);
         return inserted(b, static_cast<size_t>(book::LoadInt32(&b[layout.TableEnd()])), 1080,
                         true);
       },
       "error: entry table: 1080 bytes of other data lie between the last entry's data and "
       "TableEnd"},
      {"bytes between the index and the header",
       [&] {
         const Bytes b = GoodBook().Build();
         return inserted(b, PackageLayout(b).header, 96, false);
       },
       "(96 bytes of other data lie between them)"},
      {"bytes between the last entry and the header of a book without index",
       [&] {
         TestBook t = GoodBook();
         t.withIndex = false;
         const Bytes b = t.Build();
         return inserted(b, PackageLayout(b).header, 7, true);
       },
       "error: entry table: 7 bytes of other data lie between the last entry's data and "
       "TableEnd"},
  };
  ScratchFolder scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBytes(scratch / "damaged.exe", c.make());
    const Verification result = VerifyBook(scratch / "damaged.exe", {});
    EXPECT_FALSE(result.Clean());
    EXPECT_NE(Report(result).find(c.problem), std::string::npos) << Report(result);
    // The whole report: its counts, whatever the damage, count the problems.
    const std::string counts = FindingCounts(result.findings, result.mainFile);
    EXPECT_EQ(counts.rfind(std::to_string(result.Problems()) + " problem", 0), 0u) << counts;
    EXPECT_GT(result.Problems(), 0u);
  }
}

TEST(VerifyTest, CleanPackageIsCleanAndWarningsKeepItSo) {
  ScratchFolder scratch;
  TestBook clean = GoodBook();
  clean.suffix = Bytes(7999, 0);  // a signature behind the trailer is allowed
  WriteBytes(scratch / "clean.exe", KeyedPackage(clean));
  Verification result = VerifyBook(scratch / "clean.exe", {});
  EXPECT_TRUE(result.Clean()) << Report(result);
  EXPECT_EQ(result.entryCount, 2u);
  EXPECT_EQ(FindingCounts(result.findings, result.mainFile),
            "0 problems, 1 warning (breaks: 0, degrades: 1)");
  // No stub folder holds a launcher to compare with, and it says so.
  EXPECT_NE(Report(result).find("degrades: launcher: an unknown 32-bit launcher 1.2.3.4 of "),
            std::string::npos)
      << Report(result);

  TestBook oldMode = GoodBook();
  oldMode.entries[0].data = ToBytes("<html>no meta</html>");
  WriteBytes(scratch / "old.exe", KeyedPackage(oldMode));
  result = VerifyBook(scratch / "old.exe", {});
  EXPECT_TRUE(result.Clean()) << Report(result);
  EXPECT_NE(Report(result).find("degrades: index.html: has no X-UA-Compatible meta tag"),
            std::string::npos)
      << Report(result);

  Bytes damaged = KeyedPackage(GoodBook());
  damaged[PackageLayout(damaged).entries[0].data] ^= 1;  // index.html's first data byte
  WriteBytes(scratch / "damaged.exe", damaged);
  result = VerifyBook(scratch / "damaged.exe", {});
  EXPECT_EQ(result.Problems(), 1u);
  EXPECT_EQ(Report(result).rfind("error: entry 1 at offset ", 0), 0u) << Report(result);
}

// The launcher never reads the index, so a changed byte reads as a different book unless
// verify hashes the data itself.
TEST(VerifyTest, ChecksEveryEntrysBytesAgainstItsKey) {
  const TestBook t = GoodBook();
  const PackageLayout layout(KeyedPackage(t));
  const book::testing::EntryRecord& first = layout.entries[0];   // index.html
  const book::testing::EntryRecord& second = layout.entries[1];  // pages\p1.html
  struct Case {
    std::string label;
    size_t at;  // the byte to change
    std::string problem;
  };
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
    const std::string report = Report(VerifyBook(scratch / "book.exe", {}));
    const size_t line = report.find("error: " + c.problem);
    ASSERT_NE(line, std::string::npos) << report;
    EXPECT_NE(report.find("the entry key does not match", line), std::string::npos) << report;
  }
  Bytes moved = KeyedPackage(t);
  book::StoreInt32(&moved[layout.IndexEntryOffset(0)], 7);
  WriteBytes(scratch / "book.exe", moved);
  const Verification result = VerifyBook(scratch / "book.exe", {});
  EXPECT_FALSE(result.Clean());
  EXPECT_NE(Report(result).find("the entry index points to offset 7, not to this entry"),
            std::string::npos)
      << Report(result);
}

// A signature as signing lays it out: the file padded to 8 bytes, then the certificate
// table, which the PE header's security entry points at. changedAfterBuilding: bytes that
// somebody appended to the book before signing it.
Bytes Signed(TestBook t, size_t signatureSize, size_t changedAfterBuilding = 0) {
  Bytes bytes = KeyedPackage(t);
  bytes.resize(bytes.size() + changedAfterBuilding, 0x55);
  bytes.resize((bytes.size() + 7) / 8 * 8, 0);
  book::StoreInt32(&bytes[kSecurityEntryOffset], static_cast<int32_t>(bytes.size()));
  book::StoreInt32(&bytes[kSecurityEntryOffset + 4], static_cast<int32_t>(signatureSize));
  bytes.resize(bytes.size() + signatureSize, 0x30);
  return bytes;
}

// The launcher part is compared with the stubs of the stub folders: one of them, dressed or
// signed, is named; anything else is an error.
TEST(VerifyTest, NamesTheLauncherPartAgainstTheInstalledStubs) {
  ScratchFolder scratch;
  const fs::path share = scratch / "prefix" / "share" / "pagorin-quivo";
  const Bytes stub32 = MinimalLauncher();
  const Bytes stub64 = MinimalLauncher({.machine = 0x8664});
  WriteBytes(share / "launcher.exe", stub32);
  WriteBytes(share / "launcher-x64.exe", stub64);
  struct Case {
    std::string label;
    Bytes prefix;
    bool clean;
    std::string said;
  };
  Bytes altered = stub32;
  altered[0x100] ^= 1;
  const std::vector<Case> cases = {
      {"32-bit", stub32, true,
       "launcher: the 32-bit launcher 1.2.3.4 installed at " + (share / "launcher.exe").string()},
      {"64-bit", stub64, true,
       "launcher: the 64-bit launcher 1.2.3.4 installed at " +
           (share / "launcher-x64.exe").string()},
      {"one byte changed", altered, false,
       "error: launcher: an unknown 32-bit launcher 1.2.3.4 of 328 bytes: it matches none of the "
       "launchers installed"},
      {"not an executable", ToBytes("<html>a page, not a launcher</html>"), false,
       "error: launcher: the 35 bytes in front of the package are no launcher: the part is not a "
       "Windows executable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestBook t = GoodBook();
    t.prefix = c.prefix;
    WriteBytes(scratch / "book.exe", KeyedPackage(t));
    const Verification result = VerifyBook(scratch / "book.exe", {scratch / "bin", share});
    EXPECT_EQ(result.Clean(), c.clean) << Report(result);
    EXPECT_NE(Report(result).find(c.said), std::string::npos) << Report(result);
  }
  // Signing rewrites the checksum and the certificate entry of the PE header; the launcher
  // is still the one installed.
  TestBook t = GoodBook();
  t.prefix = stub32;
  WriteBytes(scratch / "signed.exe", Signed(t, 1000));
  const Verification result = VerifyBook(scratch / "signed.exe", {share});
  EXPECT_TRUE(result.Clean()) << Report(result);
  EXPECT_NE(Report(result).find("launcher: the 32-bit launcher 1.2.3.4 installed at"),
            std::string::npos)
      << Report(result);
}

TEST(SignatureTest, VerifyAndListFindTheBookRightInFrontOfASignatureOfAnySize) {
  ScratchFolder scratch;
  const TestBook t = GoodBook();
  const size_t padding = (8 - KeyedPackage(t).size() % 8) % 8;
  // 7992 bytes: the scan of the last 8000 bytes finds the trailer; 10,776 bytes (a chain of
  // today's key sizes with a time stamp and its chain): only the signature's own place does.
  for (const size_t size : {size_t{7992}, size_t{10776}}) {
    SCOPED_TRACE(size);
    WriteBytes(scratch / "signed.exe", Signed(t, size));
    const Verification result = VerifyBook(scratch / "signed.exe", {});
    EXPECT_TRUE(result.Clean()) << Report(result);
    EXPECT_NE(Report(result).find("signature: " + std::to_string(size) + " bytes at offset " +
                                  std::to_string(KeyedPackage(t).size() + padding) + "; " +
                                  std::to_string(padding) +
                                  " bytes of padding between the book trailer and it"),
              std::string::npos)
        << Report(result);
    EXPECT_EQ(result.entryCount, 2u);
    const BookListing listing = ListBook(scratch / "signed.exe", true);
    ASSERT_TRUE(listing.Accepted()) << Lines(listing.findings);
    ASSERT_TRUE(listing.report.signature);
    EXPECT_EQ(listing.report.signature->size, static_cast<int64_t>(size));
    EXPECT_EQ(listing.report.bytesAfterTrailer, static_cast<int64_t>(padding + size));
  }
}

TEST(SignatureTest, ABookChangedBeforeSigningIsOutOfTheLaunchersReach) {
  ScratchFolder scratch;
  const TestBook t = GoodBook();
  // 2000 bytes appended behind the trailer and then signed with 7000 bytes: the trailer is
  // neither in the last 8000 bytes nor right in front of the signature.
  WriteBytes(scratch / "changed.exe", Signed(t, 7000, 2000));
  Verification result = VerifyBook(scratch / "changed.exe", {});
  EXPECT_FALSE(result.Clean());
  const size_t padding = (8 - (KeyedPackage(t).size() + 2000) % 8) % 8;
  EXPECT_NE(Report(result).find("error: signature: the book trailer lies " +
                                std::to_string(2000 + padding) +
                                " bytes in front of the signature; the launcher finds a book only"),
            std::string::npos)
      << Report(result);
  EXPECT_EQ(result.entryCount, 2u);
  EXPECT_EQ(result.Problems(), 1u);
  const BookListing listing = ListBook(scratch / "changed.exe", true);
  EXPECT_FALSE(listing.Accepted());
  const std::string listed = Lines(listing.findings);
  EXPECT_NE(listed.find("readers get no book"), std::string::npos) << listed;

  // A security directory that names more bytes than the file holds names no signature.
  Bytes outside = Signed(t, 10776);
  book::StoreInt32(&outside[kSecurityEntryOffset + 4], 10777);
  WriteBytes(scratch / "outside.exe", outside);
  result = VerifyBook(scratch / "outside.exe", {});
  EXPECT_FALSE(result.Clean());
  EXPECT_NE(Report(result).find("this file holds no book package"), std::string::npos)
      << Report(result);
}

}  // namespace
}  // namespace bookpack::testing
