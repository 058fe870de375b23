// The extraction walk of the fuzz target: the reader's steps in the launcher's order, with the
// launcher's target paths resolved independently of the reader's own name rules.
#include "fuzz/ExtractionCheck.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace book::fuzzing {
namespace {

// Names come from hostile input; keep reports on one readable line.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The cast matters where char is signed: byte 0xE9 would otherwise reach the format as a
    // negative number and print as ff.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      // Five characters hold a backslash, an x, two hex digits and the closing zero, so byte 0x0a
      // becomes \x0a.
      std::array<char, 5> hex{};
      (void)std::snprintf(hex.data(), hex.size(), "\\x%02x", byte);
      out += hex.data();
    }
  }
  return out;
}

// Adds the separator unconditionally and cleans nothing up; doubled separators and dots are left
// to ResolveComponents. A rooted name would look harmless once joined, which is why
// EscapeFromFolder tests for it first.
std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += '\\';
  path += name;
  return path;
}

// How the walk ends when a read did not give what it asked for; nothing when it goes on.
std::optional<ExtractionReport::Outcome> StopAfter(TReadStatus status) {
  switch (status) {
    case TReadStatus::Ok:
      return std::nullopt;
    case TReadStatus::Refused:
      return ExtractionReport::Refused;
    case TReadStatus::CutShort:
      return ExtractionReport::CutShort;
  }
  return ExtractionReport::Refused;  // no other status exists
}

// One walk over one file. Members are initialised in declaration order, and source_ must come
// before reader_ because the reader asks it for the size while being constructed. The reader also
// keeps a reference to source_, so a copied Walker would still read through the original's source.
class Walker {
 public:
  Walker(std::span<const unsigned char> file, ExtractionReport& report)
      : file_(file), source_(file), reader_(source_), report_(report) {}

  ExtractionReport::Outcome Run();
  const std::vector<std::string>& StrayReads() const { return source_.StrayReads(); }

 private:
  void Violation(std::string what) { report_.violations.push_back(std::move(what)); }
  void CheckTrailer();
  void CheckHeader();
  ExtractionReport::Outcome ExtractEntry();
  bool CopyData(const TEntryHead& head);

  // A view of the caller's bytes. The checks compare against it directly, so they do not depend on
  // what the reader says it read.
  std::span<const unsigned char> file_;
  BoundedSource source_;
  TPackageReader reader_;
  ExtractionReport& report_;
  // Set by CheckHeader, which must therefore run before the first ExtractEntry.
  std::string bookFolder_;
};

// The order is fixed: the trailer locates the header, the header locates the table, and
// ReadTableCount places the cursor on the first entry. A refused or short package ends the walk
// without being a violation; most violations are noted and the walk goes on.
ExtractionReport::Outcome Walker::Run() {
  if (!reader_.FindTrailer()) return ExtractionReport::NoPackage;
  CheckTrailer();
  if (const auto stop = StopAfter(reader_.ReadHeader())) return *stop;
  CheckHeader();
  if (reader_.ReadTableCount() != TReadStatus::Ok) return ExtractionReport::Refused;
  // Widened before adding, since TableOffset may be close to INT32_MAX.
  if (reader_.Cursor() != int64_t{reader_.Header().TableOffset} + 4) {
    Violation("the first entry does not follow the table count");
  }
  // With a count of zero or less the loop is skipped and the walk is Complete. A huge count still
  // ends, because every accepted entry moves the cursor at least nine bytes on: two length words
  // and one data byte.
  for (int32_t i = 0; i < reader_.Header().EntryCount; ++i) {
    const ExtractionReport::Outcome outcome = ExtractEntry();
    if (outcome != ExtractionReport::Complete) return outcome;
    // Counted only after the data was copied whole, so an entry that is cut short is left out.
    ++report_.entriesWritten;
  }
  return ExtractionReport::Complete;
}

void Walker::CheckTrailer() {
  const int64_t size = reader_.FileSize();
  const int64_t at = reader_.TrailerOffset();
  // The trailer's end must be one of the scanned positions. In a file of 10000 bytes these are
  // 2001 to 10000, so the trailer may start at 1977 to 9976. Returning here also keeps the loop
  // below from indexing outside file_.
  if (at < 0 || at + kTrailerSize > size || at + kTrailerSize <= size - kTrailerScanSpan) {
    Violation("trailer reported at " + std::to_string(at) + " outside the scanned end");
    return;
  }
  for (int32_t i = 0; i < kTrailerWordCount; ++i) {
    if (LoadInt32(&file_[static_cast<size_t>(at + int64_t{4} * i)]) != kTrailerWord) {
      Violation("trailer reported at " + std::to_string(at) + " where there is none");
      return;
    }
  }
}

void Walker::CheckHeader() {
  const TBookHeaderFields& header = reader_.Header();
  // The book id is appended to the root as one folder name: it must add exactly one level.
  bookFolder_ = Join(kBookRoot, header.BookId);
  const auto root = ResolveComponents(kBookRoot);
  const auto folder = ResolveComponents(bookFolder_);
  // The size test must come before std::equal, which reads as many components from the folder as
  // the root has. The last test catches an id that is rewritten on the way: "x\..\y" does resolve
  // to one level down, but as "y".
  const bool oneLevelDown = root && folder && folder->size() == root->size() + 1 &&
                            std::equal(root->begin(), root->end(), folder->begin()) &&
                            folder->back() == header.BookId;
  // A colon needs its own test because ResolveComponents does not split at it: "a:b" would count
  // as one ordinary component.
  if (!oneLevelDown || header.BookId.find(':') != std::string::npos) {
    Violation("book id \"" + Printable(header.BookId) + "\" is not one folder below the root");
  }
  // The main file is opened by the shell or the browser, never written, but it is the same
  // promise: the launcher only hands out paths inside the book folder.
  if (const std::string why = EscapeFromFolder(bookFolder_, header.MainFileName); !why.empty()) {
    Violation("main file \"" + Printable(header.MainFileName) + "\" " + why);
  }
  // Compared with the raw byte, so a stored 2 must come out as false.
  if (header.RunDirect != (reader_.RawHeader().RunDirect == 1)) {
    Violation("run-direct flag read wrong");
  }
}

ExtractionReport::Outcome Walker::ExtractEntry() {
  // Taken before ReadEntryHead, which moves the cursor behind the entry's data.
  const int64_t at = reader_.Cursor();
  TEntryHead head;
  if (const auto stop = StopAfter(reader_.ReadEntryHead(head))) return *stop;
  const std::string where = "entry at " + std::to_string(at) + ": ";
  if (head.Offset != at) Violation(where + "head reported at " + std::to_string(head.Offset));
  if (head.DataLength <= 0) Violation(where + "accepted with no data");
  // Unlike the other checks this one ends the walk, because the name comparison and the copy below
  // rely on these offsets. An entry at 100 with a 10-byte name has the name at 104, the data
  // length at 114 and its data at 118.
  if (at < 0 || head.NameLength < 0 || head.DataOffset != at + 8 + int64_t{head.NameLength} ||
      head.DataOffset > reader_.FileSize()) {
    Violation(where + "data offset does not follow its head");
    return ExtractionReport::Refused;
  }
  const auto* stored = reinterpret_cast<const char*>(file_.data() + at + 4);
  if (head.Name != FixedText(stored, static_cast<size_t>(head.NameLength))) {
    Violation(where + "name differs from the stored bytes");
  }
  // Entry data may run past the end of the file; the cursor then does too, and CopyData reports
  // the entry as cut short.
  if (reader_.Cursor() != head.DataOffset + head.DataLength) {
    Violation(where + "the next entry does not follow its data");
  }
  // This asks where the path ends up, while the reader refuses any ".." component, so the reader's
  // rule is the stricter one.
  if (const std::string why = EscapeFromFolder(bookFolder_, head.Name); !why.empty()) {
    Violation(where + "name \"" + Printable(head.Name) + "\" " + why);
  }
  return CopyData(head) ? ExtractionReport::Complete : ExtractionReport::CutShort;
}

// The launcher copies exactly DataLength bytes and meets the read error when the file ends
// first; it checks the length against the file before each read, as the copy loop must.
bool Walker::CopyData(const TEntryHead& head) {
  std::vector<unsigned char> buffer(kCopyChunk);
  int64_t pos = head.DataOffset;
  int64_t left = head.DataLength;
  while (left > 0) {
    // 100000 bytes are taken as 61440 and then 38560.
    const auto count = static_cast<size_t>(std::min<int64_t>(left, kCopyChunk));
    // Tested before the read so that a package which is merely cut short does not leave a stray
    // read, which would be a violation. The subtraction cannot go negative: ExtractEntry checked
    // the data offset, and each step stays within what is left.
    if (static_cast<int64_t>(count) > reader_.FileSize() - pos) return false;
    if (source_.ReadAt(pos, buffer.data(), count) != count) return false;
    pos += static_cast<int64_t>(count);
    left -= static_cast<int64_t>(count);
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> ResolveComponents(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound is inclusive so that the empty part behind a final separator is visited too; end + 1
  // then passes the size and ends the loop.
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // The drive counts as a component, so "C:\.." gives an empty list and only one more ".."
      // fails.
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

std::string EscapeFromFolder(std::string_view bookFolder, std::string_view name) {
  if (name.find(':') != std::string_view::npos) return "names a drive or a stream";
  if (!name.empty() && (name.front() == '\\' || name.front() == '/')) return "is rooted";
  const auto folder = ResolveComponents(bookFolder);
  const auto target = ResolveComponents(Join(bookFolder, name));
  if (!folder || !target) return "climbs above the root";
  // Whole components are compared, not leading characters, so "..\bookish\x" does not pass for a
  // path inside "book". The size test keeps std::equal from reading past the target's end.
  if (target->size() < folder->size() ||
      !std::equal(folder->begin(), folder->end(), target->begin())) {
    return "resolves outside the book folder";
  }
  return {};
}

size_t BoundedSource::ReadAt(int64_t pos, void* buffer, size_t count) {
  const int64_t size = Size();
  // Written as a subtraction because pos + count could overflow. In a file of 8 bytes, zero bytes
  // at 8 are allowed, while zero bytes at 9 are a stray read.
  if (pos < 0 || pos > size || static_cast<int64_t>(count) > size - pos) {
    strayReads_.push_back("read of " + std::to_string(count) + " bytes at " + std::to_string(pos) +
                          " in a file of " + std::to_string(size));
    return 0;
  }
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (count > 0) std::memcpy(buffer, bytes_.data() + pos, count);
  return count;
}

// The walker writes its violations straight into this report; the source's stray reads are added
// behind them however the walk ended.
ExtractionReport CheckExtraction(std::span<const unsigned char> file) {
  ExtractionReport report;
  Walker walker(file, report);
  report.outcome = walker.Run();
  for (const std::string& read : walker.StrayReads()) report.violations.push_back(read);
  return report;
}

}  // namespace book::fuzzing
