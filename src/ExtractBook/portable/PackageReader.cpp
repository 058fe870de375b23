// Package reading with every position checked against the file's size.
#include "PackageReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace book {

// The file size is taken once here, and every later bounds check uses that value. Without a
// headerStore the raw header block goes into the reader's own ownHeader_.
PackageReader::PackageReader(PackageSource& source, TBookHeader* headerStore)
    : source_(source), raw_(headerStore != nullptr ? *headerStore : ownHeader_) {
  fileSize_ = source_.Size();
}

// Succeeds only when all count bytes lie inside the file and the source delivers them. Comparing
// count with fileSize_ - pos, after pos is known to be in range, avoids a sum that could overflow.
bool PackageReader::ReadExact(int64_t pos, void* buffer, size_t count) {
  if (pos < 0 || pos > fileSize_ || static_cast<int64_t>(count) > fileSize_ - pos) return false;
  return source_.ReadAt(pos, buffer, count) == count;
}

bool PackageReader::FindTrailer() {
  // Reset first, so that after a failed search ReadHeader refuses instead of using an older
  // offset.
  trailerOffset_ = -1;
  if (fileSize_ < kTrailerSize || fileSize_ > kMaxFileSize) return false;
  const int64_t tailSize = std::min<int64_t>(fileSize_, kTailSize);
  const int64_t tailStart = fileSize_ - tailSize;
  std::vector<unsigned char> tail(static_cast<size_t>(tailSize));
  if (!ReadExact(tailStart, tail.data(), tail.size())) return false;

  // End positions S, S-1, ..., S-7999 in that order: the match nearest the end wins.
  for (int64_t end = fileSize_; end > fileSize_ - kTrailerScanSpan && end - kTrailerSize >= 0;
       --end) {
    // Turns a file position into an index in tail. The tail must reach back at least
    // kTrailerScanSpan - 1 + kTrailerSize bytes, or the last candidates would point before the
    // buffer.
    const unsigned char* words = tail.data() + (end - kTrailerSize - tailStart);
    bool match = true;
    for (int64_t i = 0; i < kTrailerWordCount && match; ++i) {
      match = LoadInt32(words + 4 * i) == kTrailerWord;
    }
    if (match) {
      trailerOffset_ = end - kTrailerSize;
      return true;
    }
  }
  return false;
}

ReadStatus PackageReader::ReadHeader() {
  if (trailerOffset_ < 0) return ReadStatus::Refused;
  unsigned char sizeWord[kHeaderSizeField];
  if (!ReadExact(trailerOffset_ - kHeaderSizeField, sizeWord, sizeof sizeWord)) {
    return ReadStatus::Refused;
  }
  if (LoadInt32(sizeWord) != kHeaderSize) return ReadStatus::Refused;
  // The blocks are found backwards from the trailer: the size word directly before it, the header
  // directly before that word.
  if (!ReadExact(trailerOffset_ - kHeaderSizeField - kHeaderSize, &raw_, sizeof raw_)) {
    return ReadStatus::CutShort;
  }
  header_.BookId = FixedText(raw_.BookId, sizeof raw_.BookId);
  header_.MainFileName = FixedText(raw_.MainFileName, sizeof raw_.MainFileName);
  header_.RunDirectByte = raw_.RunDirect;
  header_.RunDirect = IsRunDirect(raw_.RunDirect);
  header_.BuilderMark = LoadInt32(&raw_.BuilderMark);
  header_.EntryCount = LoadInt32(&raw_.EntryCount);
  header_.TableOffset = LoadInt32(&raw_.TableOffset);
  header_.TableEnd = LoadInt32(&raw_.TableEnd);
  // Checked only after decoding, so Header() shows the read values even on refusal. Both names
  // become parts of paths on disk.
  if (!IsPlainFolderName(header_.BookId) || !StaysBelowBookFolder(header_.MainFileName)) {
    return ReadStatus::Refused;
  }
  return ReadStatus::Ok;
}

ReadStatus PackageReader::ReadTableCount() {
  unsigned char word[4];
  if (!ReadExact(header_.TableOffset, word, sizeof word)) return ReadStatus::Refused;
  if (LoadInt32(word) != header_.EntryCount) return ReadStatus::Refused;
  // Entries start right behind the count: a table at 5000 puts the cursor at 5004.
  cursor_ = int64_t{header_.TableOffset} + 4;
  return ReadStatus::Ok;
}

ReadStatus PackageReader::ReadRawEntryHead(EntryHead& head) {
  head = EntryHead{};
  head.Offset = cursor_;
  unsigned char word[4];
  if (!ReadExact(cursor_, word, sizeof word)) return ReadStatus::CutShort;
  head.NameLength = LoadInt32(word);
  if (head.NameLength < 0) return ReadStatus::Refused;
  int64_t pos = cursor_ + 4;
  // Tested before the string is allocated, so a damaged length cannot request more memory than the
  // file has bytes left.
  if (head.NameLength > fileSize_ - pos) return ReadStatus::CutShort;
  std::string stored(static_cast<size_t>(head.NameLength), '\0');
  if (!ReadExact(pos, stored.data(), stored.size())) return ReadStatus::CutShort;
  head.Name = FixedText(stored.data(), stored.size());
  pos += head.NameLength;
  if (!ReadExact(pos, word, sizeof word)) return ReadStatus::CutShort;
  head.DataLength = LoadInt32(word);
  head.DataOffset = pos + 4;
  // Steps over the data without reading it. With the cursor at 5004, an 8-byte name and 100 data
  // bytes, the data starts at 5020 and the next entry at 5120. A length of zero or less leaves the
  // cursor on this entry.
  if (head.DataLength > 0) cursor_ = head.DataOffset + head.DataLength;
  return ReadStatus::Ok;
}

// Adds the checks needed before extraction; head stays filled when they refuse.
ReadStatus PackageReader::ReadEntryHead(EntryHead& head) {
  const ReadStatus status = ReadRawEntryHead(head);
  if (status != ReadStatus::Ok) return status;
  if (head.DataLength <= 0 || !StaysBelowBookFolder(head.Name)) return ReadStatus::Refused;
  return ReadStatus::Ok;
}

}  // namespace book
