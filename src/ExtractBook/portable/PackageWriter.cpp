// Streaming package writer; positions are kept as 64-bit numbers and checked against the
// format's 2 GiB limit so that an oversized book is refused instead of written wrong.
#include "PackageWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace book {
namespace {

// Zeroes the whole field before copying, so no stray bytes follow a short text. A text longer than
// the field is cut without an error, and one that fills it exactly leaves no zero byte at the end.
void CopyField(char* field, size_t size, std::string_view text) {
  std::memset(field, 0, size);
  if (!text.empty()) std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Narrows a 64-bit position to the format's 32-bit word. The limit itself still passes; one byte
// more throws.
int32_t CheckedPosition(int64_t position) {
  if (position < 0 || position > kMaxFileSize) {
    throw std::length_error("the package would reach 2 GiB");
  }
  return static_cast<int32_t>(position);
}

}  // namespace

TBookHeader EncodeHeader(const BookHeaderValues& values, int32_t entryCount, int32_t tableOffset,
                         int32_t tableEnd) {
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

PackageWriter::PackageWriter(PackageSink& sink, int64_t startOffset, int32_t entryCount,
                             bool withIndex)
    : sink_(sink),
      position_(startOffset),
      tableOffset_(CheckedPosition(startOffset)),
      entryCount_(entryCount),
      withIndex_(withIndex) {
  // The count word is the first thing written, so tableOffset_ is this word's own position and the
  // first entry starts four bytes behind it.
  PutInt32(entryCount);
}

void PackageWriter::Put(const void* bytes, size_t count) {
  // Checks where the write would end before the sink sees a byte, so a refused write changes
  // neither the output nor position_.
  CheckedPosition(position_ + static_cast<int64_t>(count));
  sink_.Write(bytes, count);
  position_ += static_cast<int64_t>(count);
}

void PackageWriter::PutInt32(int32_t value) {
  unsigned char word[4];
  StoreInt32(word, value);
  Put(word, sizeof word);
}

void PackageWriter::BeginEntry(std::string_view name, int32_t dataLength,
                               std::string_view entryKey) {
  CloseEntry();
  if (written_ == entryCount_) throw std::logic_error("more entries than announced");
  if (withIndex_) {
    TEntryIndexRecord record{};
    CopyField(record.EntryKey, sizeof record.EntryKey, entryKey);
    // Taken before the name length is written, so the offset points at the entry's first word.
    // With the table at 1000, the first entry lies at 1004; a 5-byte name and 10 data bytes put
    // the next at 1004 + 4 + 5 + 4 + 10 = 1027.
    StoreInt32(&record.EntryOffset, CheckedPosition(position_));
    index_.push_back(record);
  }
  PutInt32(static_cast<int32_t>(name.size()));
  Put(name.data(), name.size());
  PutInt32(dataLength);
  dataLeft_ = dataLength;
  ++written_;
}

void PackageWriter::WriteData(std::span<const unsigned char> bytes) {
  // Data may come in several pieces; dataLeft_ holds what the announced length still allows, and a
  // piece that exceeds it is refused whole.
  if (static_cast<int64_t>(bytes.size()) > dataLeft_) {
    throw std::logic_error("more data than the entry's length");
  }
  Put(bytes.data(), bytes.size());
  dataLeft_ -= static_cast<int64_t>(bytes.size());
}

// Replaces the key of the entry begun last. This works even after its data has gone out, because
// index records stay in memory until Finish.
void PackageWriter::SetEntryKey(std::string_view entryKey) {
  if (!withIndex_) return;
  if (index_.empty()) throw std::logic_error("no entry begun yet");
  CopyField(index_.back().EntryKey, sizeof index_.back().EntryKey, entryKey);
}

void PackageWriter::AddEntry(std::string_view name, std::span<const unsigned char> data,
                             std::string_view entryKey) {
  BeginEntry(name, static_cast<int32_t>(data.size()), entryKey);
  WriteData(data);
}

void PackageWriter::CloseEntry() {
  if (dataLeft_ > 0) throw std::logic_error("an entry's data is incomplete");
}

void PackageWriter::Finish(const BookHeaderValues& values) {
  CloseEntry();
  if (written_ != entryCount_) throw std::logic_error("fewer entries than announced");
  // Fixed before the index is written, so TableEnd marks the end of the entries and the start of
  // the index, or of the header when there is no index.
  const int32_t tableEnd = CheckedPosition(position_);
  for (const TEntryIndexRecord& record : index_) Put(&record, sizeof record);
  const TBookHeader header = EncodeHeader(values, entryCount_, tableOffset_, tableEnd);
  Put(&header, sizeof header);
  // The size word follows the header and precedes the trailer, so a reader that finds the trailer
  // can step back to the size and from there to the header.
  PutInt32(kHeaderSize);
  for (int32_t i = 0; i < kTrailerWordCount; ++i) PutInt32(kTrailerWord);
}

}  // namespace book
