// Streaming package writer; positions are kept as 64-bit numbers and checked against the
// format's 2 GiB limit so that an oversized book is refused instead of written wrong.
#include "BookFormat/PackageWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace book {
namespace {

// Streams a package to a sink in file order: the entry count, the entries, then from Finish the
// optional index, the header and the trailer. Put and PutHeld advance FPosition, the position in
// the finished file from which the stored offsets are taken. Entries must match the announced
// count and their data the announced length; calls that break this throw std::logic_error.
void CopyField(char* field, size_t size, std::string_view text) {
  std::memset(field, 0, size);
  if (!text.empty()) std::memcpy(field, text.data(), std::min(size, text.size()));
}

int32_t CheckedPosition(int64_t position) {
  if (position < 0 || position > kMaxFileSize) {
    throw std::length_error("the package would reach 2 GiB");
  }
  return static_cast<int32_t>(position);
}

}  // namespace

TBookHeader EncodeHeader(const TBookHeaderValues& values, int32_t entryCount, int32_t tableOffset,
                         int32_t tableEnd) {
  // Starting from zeroes also fills the Reserved bytes, which are not set below.
  TBookHeader header{};
  StoreInt32(&header.BuilderMark, values.BuilderMark);
  CopyField(header.BookId, sizeof header.BookId, values.BookId);
  StoreInt32(&header.EntryCount, entryCount);
  StoreInt32(&header.TableOffset, tableOffset);
  StoreInt32(&header.TableEnd, tableEnd);
  header.RunDirect = values.RunDirect;
  CopyField(header.MainFileName, sizeof header.MainFileName, values.MainFileName);
  return header;
}

// startOffset is where the package begins in the finished file, not zero when it follows other
// content. It is checked in the initialiser list, before the count word is written.
TPackageWriter::TPackageWriter(TPackageSink& sink, int64_t startOffset, int32_t entryCount,
                               bool withIndex)
    : FSink(sink),
      FPosition(startOffset),
      FTableOffset(CheckedPosition(startOffset)),
      FEntryCount(entryCount),
      FWithIndex(withIndex) {
  PutInt32(entryCount);
}

void TPackageWriter::Put(const void* bytes, size_t count) {
  // Called for its exception only, and before the write, so the sink never gets bytes beyond the
  // limit.
  CheckedPosition(FPosition + static_cast<int64_t>(count));
  FSink.Write(bytes, count);
  FPosition += static_cast<int64_t>(count);
}

void TPackageWriter::PutHeld(const void* bytes, size_t count) {
  CheckedPosition(FPosition + static_cast<int64_t>(count));
  FSink.WriteHeld(bytes, count);
  FPosition += static_cast<int64_t>(count);
}

void TPackageWriter::PutInt32(int32_t value) {
  unsigned char word[4];
  StoreInt32(word, value);
  Put(word, sizeof word);
}

void TPackageWriter::BeginEntry(std::string_view name, int32_t dataLength,
                                std::string_view entryKey) {
  // Throws if the previous entry still lacks data, before anything of the new one is written.
  CloseEntry();
  if (FWritten == FEntryCount) throw std::logic_error("more entries than announced");
  if (FWithIndex) {
    TEntryIndexRecord record{};
    CopyField(record.EntryKey, sizeof record.EntryKey, entryKey);
    // Taken before the head is written, so the record points at the entry's name length word.
    StoreInt32(&record.EntryOffset, CheckedPosition(FPosition));
    FIndex.push_back(record);
  }
  PutInt32(static_cast<int32_t>(name.size()));
  Put(name.data(), name.size());
  PutInt32(dataLength);
  FDataLeft = dataLength;
  ++FWritten;
}

void TPackageWriter::TakeData(size_t count) {
  // Data may come in pieces: for a length of 10, pieces of 4 and 6 bring the rest to 0, and one
  // more byte throws before it is written.
  if (static_cast<int64_t>(count) > FDataLeft) {
    throw std::logic_error("more data than the entry's length");
  }
  FDataLeft -= static_cast<int64_t>(count);
}

void TPackageWriter::WriteData(std::span<const unsigned char> bytes) {
  TakeData(bytes.size());
  Put(bytes.data(), bytes.size());
}

void TPackageWriter::WriteHeldData(std::span<const unsigned char> bytes) {
  TakeData(bytes.size());
  PutHeld(bytes.data(), bytes.size());
}

// Replaces the key of the entry begun last. This works after its data has gone out because the
// index stays in memory until Finish.
void TPackageWriter::SetEntryKey(std::string_view entryKey) {
  if (!FWithIndex) return;
  if (FIndex.empty()) throw std::logic_error("no entry begun yet");
  CopyField(FIndex.back().EntryKey, sizeof FIndex.back().EntryKey, entryKey);
}

void TPackageWriter::AddEntry(std::string_view name, std::span<const unsigned char> data,
                              std::string_view entryKey) {
  BeginEntry(name, static_cast<int32_t>(data.size()), entryKey);
  WriteData(data);
}

void TPackageWriter::CloseEntry() {
  if (FDataLeft > 0) throw std::logic_error("an entry's data is incomplete");
}

void TPackageWriter::Finish(const TBookHeaderValues& values) {
  CloseEntry();
  if (FWritten != FEntryCount) throw std::logic_error("fewer entries than announced");
  // Taken before the index is written, so it marks the end of the entries and the start of the
  // index.
  const int32_t tableEnd = CheckedPosition(FPosition);
  // With two entries and a table end of 500, the index takes 72 bytes, the header starts at 572,
  // the size word at 1596 and the trailer at 1600. Without an index FIndex is empty and the header
  // follows the entries directly.
  for (const TEntryIndexRecord& record : FIndex) Put(&record, sizeof record);
  const TBookHeader header = EncodeHeader(values, FEntryCount, FTableOffset, tableEnd);
  Put(&header, sizeof header);
  // Must stand directly between header and trailer, where ReadHeader looks for it.
  PutInt32(kHeaderSize);
  for (int32_t i = 0; i < kTrailerWordCount; ++i) PutInt32(kTrailerWord);
}

}  // namespace book
