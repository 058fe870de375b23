// The order of checks follows the launcher's reading order, so the first error printed is
// the one that stops the launcher.
#include "tools/bookpack/package/PackageAudit.h"

#include <algorithm>

#include "tools/bookpack/book/BookHash.h"
#include "tools/bookpack/book/NameRules.h"
#include "tools/bookpack/io/FileStreams.h"

namespace bookpack {
namespace {

// Reads a book package from its trailer backwards to the header and then forwards through the
// entry table, turning whatever it finds wrong into findings instead of throwing them.
// AuditPackage comes first and fills a PackageAudit as far as the bytes allow; its optional fields
// and tableComplete record how far it got. AuditEntryData and AuditPages take that result together
// with the same source, since the entries' offsets count from its start, and do nothing when the
// table was not walked to its end. AuditEntryData then proves where the table and the index lie
// before it compares a key.
std::string EntrySubject(size_t index, const book::TEntryHead& head) {
  // Entries are counted from 1 for the reader: index 0 at offset 4096 gives "entry 1 at offset
  // 4096", with the name in brackets when there is one.
  return "entry " + std::to_string(index + 1) + " at offset " + std::to_string(head.Offset) +
         (head.Name.empty() ? "" : " (" + head.Name + ")");
}

// Leaves result.header empty when the header is cut short, which is how AuditPackage knows to
// stop. With any other status the fields are kept and checked one by one, so several faults of one
// header are reported together.
void InspectHeader(book::TPackageReader& reader, PackageAudit& result) {
  const book::TReadStatus status = reader.ReadHeader();
  if (status == book::TReadStatus::CutShort) {
    result.findings.push_back(Error("header", "the file ends inside the 1024-byte header"));
    return;
  }
  result.header = reader.Header();
  const book::TBookHeaderFields& h = *result.header;
  if (!book::IsPlainFolderName(h.BookId)) {
    result.findings.push_back(
        Error("header", "the book id \"" + h.BookId + "\" is not a plain, non-empty folder name"));
  } else if (!IsBookId(h.BookId)) {
    // A warning, not an error: the id is still a plain folder name, just not of the usual form.
    // The else keeps an id to one finding.
    result.findings.push_back(
        {Severity::Warning, "header",
         "the book id \"" + h.BookId + "\" is not 32 lowercase hex digits as packages carry"});
  }
  if (!book::StaysBelowBookFolder(h.MainFileName)) {
    result.findings.push_back(
        Error("header", "the main file name \"" + h.MainFileName + "\" leaves the book folder"));
  }
}

// Walks the table; returns false where the launcher could not go on reading.
bool InspectEntry(book::TPackageReader& reader, size_t index, PackageAudit& result,
                  bool portability) {
  book::TEntryHead head;
  const book::TReadStatus status = reader.ReadRawEntryHead(head);
  if (status == book::TReadStatus::CutShort) {
    result.findings.push_back(
        Error(EntrySubject(index, head), "the file ends inside the entry's name or length words"));
    return false;
  }
  if (status == book::TReadStatus::Refused) {
    result.findings.push_back(
        Error(EntrySubject(index, head),
              "NameLength is negative (" + std::to_string(head.NameLength) + ")"));
    return false;
  }
  // Stored before its data is checked, so the entry that ends the walk can still be listed. The
  // last element may therefore have a bad length or range unless tableComplete is set.
  result.entries.push_back(head);
  if (head.DataLength <= 0) {
    result.findings.push_back(
        Error(EntrySubject(index, head), "DataLength is " + std::to_string(head.DataLength) +
                                             "; the launcher stops at an entry without data"));
    return false;
  }
  const int64_t dataEnd = head.DataOffset + head.DataLength;
  // Data that ends exactly at the end of the file passes; with a file of 5000 bytes, data at 4900
  // of length 150 ends at 5050 and is reported as 50 bytes past the end.
  if (dataEnd > result.fileSize) {
    result.findings.push_back(Error(EntrySubject(index, head),
                                    "its data runs " + std::to_string(dataEnd - result.fileSize) +
                                        " bytes past the end of the file"));
    return false;
  }
  for (Finding& f : portability ? CheckName(head.Name) : CheckLauncherName(head.Name)) {
    // The name checks see just the name, so their subject is replaced by one that also tells which
    // entry it is and where it lies. A bad name does not end the walk, because the next entry can
    // still be found.
    f.subject = EntrySubject(index, head);
    result.findings.push_back(std::move(f));
  }
  return true;
}

// Needs every entry: after a walk that stopped early, the main file could be reported missing
// although it lies further on.
void InspectBookAsWhole(PackageAudit& result, bool portability) {
  const book::TBookHeaderFields& h = *result.header;
  std::vector<std::string> names;
  for (const book::TEntryHead& e : result.entries) names.push_back(e.Name);
  // The names are compared exactly, so a main file that differs from its entry in case alone
  // counts as missing.
  const auto main =
      std::find_if(result.entries.begin(), result.entries.end(),
                   [&](const book::TEntryHead& e) { return e.Name == h.MainFileName; });
  if (main == result.entries.end()) {
    result.findings.push_back(
        Error("header", "the main file \"" + h.MainFileName + "\" is not among the entries"));
  }
  if (!portability) return;
  for (Finding& f : CheckCollisions(names)) result.findings.push_back(std::move(f));
  // A missing main file has its error already; its other properties are checked when it is there.
  if (main != result.entries.end()) {
    for (Finding& f : CheckMainFile(h.MainFileName, h.RunDirect)) {
      result.findings.push_back(std::move(f));
    }
  }
}

// The length is given because the key is a fixed-size field without a terminator.
std::string ReadKey(const unsigned char* record) {
  return std::string(reinterpret_cast<const char*>(record), book::kEntryKeySize);
}

// The entries lie one after another from the table's count word; anything between the last
// one and TableEnd is no part of the book that a reader of it would see.
void CheckTableEnd(const PackageAudit& audit, Findings& out) {
  const book::TBookHeaderFields& h = *audit.header;
  // An empty table is just its 4-byte count word, so a TableOffset of 1000 ends at 1004. Otherwise
  // the end of the last entry's data counts: data at 5000 of length 200 ends at 5200, and a
  // TableEnd of 5210 reports 10 bytes of other data. The sums are made in 64 bits so that a large
  // TableOffset cannot overflow.
  const int64_t entriesEnd =
      audit.entries.empty() ? int64_t{h.TableOffset} + 4
                            : audit.entries.back().DataOffset + audit.entries.back().DataLength;
  if (h.TableEnd > entriesEnd) {
    out.push_back(Error("entry table", std::to_string(h.TableEnd - entriesEnd) +
                                           " bytes of other data lie between the last entry's "
                                           "data and TableEnd " +
                                           std::to_string(h.TableEnd) +
                                           "; the package was changed after it was built"));
  } else if (h.TableEnd < entriesEnd) {
    out.push_back(Error("entry table", "TableEnd " + std::to_string(h.TableEnd) +
                                           " lies inside the entries, which end at " +
                                           std::to_string(entriesEnd)));
  }
}

// Whether the entry index lies right in front of the header, where the keys can be read.
bool IndexInPlace(const PackageAudit& audit, Findings& out) {
  const book::TBookHeaderFields& h = *audit.header;
  // Counted back from the trailer over the HeaderSize word and the header: a trailer at 10000 puts
  // the header at 8972.
  const int64_t headerStart = *audit.trailerOffset - book::kHeaderSizeField - book::kHeaderSize;
  const int64_t indexSize = int64_t{h.EntryCount} * book::kIndexRecordSize;
  // Entries whose table touches the header leave no room for an index. A book without entries has
  // an index of no bytes and passes on to the test below.
  if (h.EntryCount > 0 && h.TableEnd == headerStart) {
    out.push_back({Severity::Warning, "entry index",
                   "the package has no entry index, so its data cannot be checked "
                   "(bookpack always writes one)"});
    return false;
  }
  if (h.TableEnd < 0 || h.TableEnd + indexSize != headerStart) {
    // Positive when bytes are left over, negative when the index would overlap the header. With
    // the header at 8972 and TableEnd at 8900, an index of 60 bytes leaves a gap of 12, and one of
    // 100 bytes runs 28 bytes into the header.
    const int64_t gap = headerStart - (int64_t{h.TableEnd} + indexSize);
    out.push_back(Error("entry index",
                        "TableEnd " + std::to_string(h.TableEnd) +
                            " and the entry count do not place the index right in front of the "
                            "header (" +
                            (gap > 0 ? std::to_string(gap) + " bytes of other data lie between"
                                     : "it runs " + std::to_string(-gap) + " bytes into") +
                            " them); the package was changed after it was built"));
    return false;
  }
  return true;
}

// The key of an entry's name and data as they lie in the file (a file cut short gives the
// key of what is there).
std::string KeyOf(book::TPackageSource& source, const book::TEntryHead& e, BookHasher& hasher,
                  std::vector<unsigned char>& buffer) {
  // The hasher is given the length the entry declares, while the loop feeds it the bytes that can
  // be read.
  hasher.BeginEntry(e.Name, e.DataLength);
  for (int64_t pos = e.DataOffset, left = e.DataLength; left > 0;) {
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
    const size_t got = source.ReadAt(pos, buffer.data(), want);
    // A read of nothing ends the loop, which would otherwise go on forever with left unchanged; a
    // short read just continues from where it stopped.
    if (got == 0) break;
    hasher.Update({buffer.data(), got});
    pos += static_cast<int64_t>(got);
    left -= static_cast<int64_t>(got);
  }
  return hasher.EndEntry();
}

// Each index record points at its entry and holds the key of the entry's name and data.
void CheckEntryKeys(book::TPackageSource& source, const PackageAudit& audit,
                    const std::vector<unsigned char>& index, Findings& out) {
  BookHasher hasher;
  std::vector<unsigned char> buffer(kCopyBufferSize);
  for (size_t i = 0; i < audit.entries.size(); ++i) {
    const book::TEntryHead& e = audit.entries[i];
    // The index must hold one record for each entry, which a complete table guarantees: its
    // entries are then as many as EntryCount, by which the index was sized.
    const unsigned char* record = &index[i * book::kIndexRecordSize];
    const std::string key = KeyOf(source, e, hasher, buffer);
    // The offset follows the key in the record. A record that points elsewhere is reported for
    // that alone, so an entry gets at most one finding here.
    if (book::LoadInt32(record + book::kEntryKeySize) != e.Offset) {
      out.push_back(Error(EntrySubject(i, e),
                          "the entry index points to offset " +
                              std::to_string(book::LoadInt32(record + book::kEntryKeySize)) +
                              ", not to this entry"));
    } else if (ReadKey(record) != key) {
      out.push_back(Error(EntrySubject(i, e),
                          "its name or data differ from what was packed (the entry key does not "
                          "match): the book was changed or damaged after it was built"));
    }
  }
}

}  // namespace

Findings AuditEntryData(book::TPackageSource& source, const PackageAudit& audit) {
  Findings out;
  // The helpers below read header and trailerOffset without asking, so this test has to come
  // first.
  if (!audit.tableComplete || !audit.header || !audit.trailerOffset) return out;
  const book::TBookHeaderFields& h = *audit.header;
  CheckTableEnd(audit, out);
  // Once this holds, the index lies between TableEnd and the header, so its size is bounded by the
  // file and not just by what EntryCount claims.
  if (!IndexInPlace(audit, out)) return out;
  std::vector<unsigned char> index(
      static_cast<size_t>(int64_t{h.EntryCount} * book::kIndexRecordSize));
  if (source.ReadAt(h.TableEnd, index.data(), index.size()) != index.size()) {
    out.push_back(Error("entry index", "the file ends inside the entry index"));
    return out;
  }
  CheckEntryKeys(source, audit, index, out);
  return out;
}

std::vector<PageFinding> AuditPages(book::TPackageSource& source, const PackageAudit& audit) {
  if (!audit.tableComplete) return {};
  std::vector<std::string> names;
  for (const book::TEntryHead& e : audit.entries) names.push_back(e.Name);
  // names keeps the order of the entries, so the index CheckPages hands back selects the right
  // entry.
  return CheckPages(names, [&](size_t i) {
    const book::TEntryHead& e = audit.entries[i];
    std::string text(static_cast<size_t>(std::min<int64_t>(e.DataLength, int64_t{kPageReadLimit})),
                     '\0');
    // Cut to what was really read, so that no zero bytes of the prepared buffer pass for page
    // text.
    text.resize(source.ReadAt(e.DataOffset, text.data(), text.size()));
    return text;
  });
}

// The steps depend on one another: the reader finds the trailer, then the header, then the table
// count, then one entry after another. Each early return leaves the later fields unset and
// tableComplete false.
PackageAudit AuditPackage(book::TPackageSource& source, bool portability) {
  PackageAudit result;
  book::TPackageReader reader(source);
  result.fileSize = reader.FileSize();
  if (!reader.FindTrailer()) {
    result.findings.push_back(Error("package",
                                    "no book trailer in the file's last 8000 bytes; "
                                    "this file holds no book package"));
    return result;
  }
  result.trailerOffset = reader.TrailerOffset();
  unsigned char word[4];
  // A trailer nearer than 4 bytes to the start has no room for the word in front of it, and the
  // read position would be negative.
  if (*result.trailerOffset < 4 ||
      source.ReadAt(*result.trailerOffset - 4, word, sizeof word) != sizeof word) {
    result.findings.push_back(Error("header", "the file ends inside the HeaderSize word"));
    return result;
  }
  result.headerSizeWord = book::LoadInt32(word);
  if (*result.headerSizeWord != book::kHeaderSize) {
    result.findings.push_back(
        Error("header", "HeaderSize is " + std::to_string(*result.headerSizeWord) + ", not 1024"));
    return result;
  }
  InspectHeader(reader, result);
  if (!result.header) return result;
  const int32_t count = result.header->EntryCount;
  // The status alone does not say what went wrong, so the word is read again here: if it cannot be
  // read, TableOffset is at fault, otherwise the two counts disagree. In a file of 5000 bytes the
  // last offset with room for the word is 4996.
  if (reader.ReadTableCount() != book::TReadStatus::Ok) {
    const int64_t offset = result.header->TableOffset;
    unsigned char table[4];
    if (offset < 0 || offset > result.fileSize - 4 ||
        source.ReadAt(offset, table, sizeof table) != sizeof table) {
      result.findings.push_back(
          Error("header", "TableOffset " + std::to_string(offset) + " lies outside the file"));
    } else {
      result.findings.push_back(
          Error("entry table", "TableCount is " + std::to_string(book::LoadInt32(table)) +
                                   " but the header's EntryCount is " + std::to_string(count)));
    }
    return result;
  }
  // Two counts can agree and still be negative. Without this test the loop below would not run at
  // all and the table would pass as complete.
  if (count < 0) {
    result.findings.push_back(
        Error("header", "EntryCount is negative (" + std::to_string(count) + ")"));
    return result;
  }
  // Set before the loop, so a table of no entries counts as complete; the first entry that ends
  // the walk takes it back.
  result.tableComplete = true;
  for (int32_t i = 0; i < count; ++i) {
    if (!InspectEntry(reader, static_cast<size_t>(i), result, portability)) {
      result.tableComplete = false;
      break;
    }
  }
  if (result.tableComplete) InspectBookAsWhole(result, portability);
  return result;
}

}  // namespace bookpack
