// Package reading with every position checked against the file's size.
#include "BookFormat/PackageReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "BookFormat/CertificateTable.h"

namespace book {

// Reads a package backwards from its trailer and then forwards through its entries. FindTrailer,
// ReadHeader and ReadTableCount must succeed in that order, since each leaves the offset, header
// or cursor the next one uses; ReadEntryHead then runs once per entry. The file size is taken
// once, here, and every read is checked against it in ReadExact.
TPackageReader::TPackageReader(TPackageSource& source, TBookHeader* headerStore)
    : FSource(source), FRaw(headerStore != nullptr ? *headerStore : FOwnHeader) {
  FFileSize = FSource.Size();
}

bool TPackageReader::ReadExact(int64_t pos, void* buffer, size_t count) {
  // The position is tested first, so the subtraction cannot go negative and no sum can overflow.
  if (pos < 0 || pos > FFileSize || static_cast<int64_t>(count) > FFileSize - pos) return false;
  return FSource.ReadAt(pos, buffer, count) == count;
}

bool TPackageReader::FindTrailer() {
  FTrailerOffset = -1;
  if (FFileSize < kTrailerSize || FFileSize > kMaxFileSize) return false;
  if (FindTrailerEnding(FFileSize, kTrailerScanSpan)) return true;
  // Signing appends the certificate table behind the package, padded to eight bytes: the
  // table's size is the signing service's choice and may well exceed the scan above, so a
  // signed file is also read from just in front of its table, which then counts as its end.
  const std::optional<TCertificateTable> table = FindCertificateTable(FSource, FFileSize);
  if (!table || table->Offset + table->Size != FFileSize) return false;
  if (!FindTrailerEnding(table->Offset, kMaxSignaturePadding + 1)) return false;
  FFileSize = table->Offset;
  return true;
}

bool TPackageReader::FindTrailerEnding(int64_t last, int64_t span) {
  const int64_t tailSize = std::min<int64_t>(last, span - 1 + kTrailerSize);
  const int64_t tailStart = last - tailSize;
  std::vector<unsigned char> tail(static_cast<size_t>(tailSize));
  if (!ReadExact(tailStart, tail.data(), tail.size())) return false;

  // End positions last, last-1, ..., last-span+1 in that order: the match nearest the end wins.
  for (int64_t end = last; end > last - span && end - kTrailerSize >= tailStart; --end) {
    const unsigned char* words = tail.data() + (end - kTrailerSize - tailStart);
    bool match = true;
    for (int64_t i = 0; i < kTrailerWordCount && match; ++i) {
      match = LoadInt32(words + 4 * i) == kTrailerWord;
    }
    if (match) {
      FTrailerOffset = end - kTrailerSize;
      return true;
    }
  }
  return false;
}

TReadStatus TPackageReader::ReadHeader() {
  if (FTrailerOffset < 0) return TReadStatus::Refused;
  unsigned char sizeWord[kHeaderSizeField];
  // No room for the size word means this is no package; a correct size word without room for the
  // header means a cut one. With the trailer at 5000, the size word is at 4996 and the header at
  // 3972.
  if (!ReadExact(FTrailerOffset - kHeaderSizeField, sizeWord, sizeof sizeWord)) {
    return TReadStatus::Refused;
  }
  if (LoadInt32(sizeWord) != kHeaderSize) return TReadStatus::Refused;
  if (!ReadExact(FTrailerOffset - kHeaderSizeField - kHeaderSize, &FRaw, sizeof FRaw)) {
    return TReadStatus::CutShort;
  }
  FHeader.BookId = FixedText(FRaw.BookId, sizeof FRaw.BookId);
  FHeader.MainFileName = FixedText(FRaw.MainFileName, sizeof FRaw.MainFileName);
  FHeader.RunDirectByte = FRaw.RunDirect;
  FHeader.RunDirect = IsRunDirect(FRaw.RunDirect);
  FHeader.BuilderMark = LoadInt32(&FRaw.BuilderMark);
  FHeader.EntryCount = LoadInt32(&FRaw.EntryCount);
  FHeader.TableOffset = LoadInt32(&FRaw.TableOffset);
  FHeader.TableEnd = LoadInt32(&FRaw.TableEnd);
  if (!IsPlainFolderName(FHeader.BookId) || !StaysBelowBookFolder(FHeader.MainFileName)) {
    return TReadStatus::Refused;
  }
  return TReadStatus::Ok;
}

TReadStatus TPackageReader::ReadTableCount() {
  unsigned char word[4];
  // TableOffset comes unchecked from the header; ReadExact turns down a negative one or one past
  // the end.
  if (!ReadExact(FHeader.TableOffset, word, sizeof word)) return TReadStatus::Refused;
  if (LoadInt32(word) != FHeader.EntryCount) return TReadStatus::Refused;
  FCursor = int64_t{FHeader.TableOffset} + 4;
  return TReadStatus::Ok;
}

TReadStatus TPackageReader::ReadRawEntryHead(TEntryHead& head) {
  head = TEntryHead{};
  head.Offset = FCursor;
  unsigned char word[4];
  if (!ReadExact(FCursor, word, sizeof word)) return TReadStatus::CutShort;
  head.NameLength = LoadInt32(word);
  if (head.NameLength < 0) return TReadStatus::Refused;
  int64_t pos = FCursor + 4;
  // Tested before the string is allocated, so a small file claiming a huge name costs no memory.
  if (head.NameLength > FFileSize - pos) return TReadStatus::CutShort;
  std::string stored(static_cast<size_t>(head.NameLength), '\0');
  if (!ReadExact(pos, stored.data(), stored.size())) return TReadStatus::CutShort;
  head.Name = FixedText(stored.data(), stored.size());
  pos += head.NameLength;
  if (!ReadExact(pos, word, sizeof word)) return TReadStatus::CutShort;
  head.DataLength = LoadInt32(word);
  head.DataOffset = pos + 4;
  // The cursor stays on this entry when a read fails or the length is not positive. It may move
  // past the end of the file, in which case the next head is reported as cut short.
  if (head.DataLength > 0) FCursor = head.DataOffset + head.DataLength;
  return TReadStatus::Ok;
}

TReadStatus TPackageReader::ReadEntryHead(TEntryHead& head) {
  const TReadStatus status = ReadRawEntryHead(head);
  if (status != TReadStatus::Ok) return status;
  // The cursor has already moved when a name is refused here, so a caller should stop rather than
  // read on.
  if (head.DataLength <= 0 || !StaysBelowBookFolder(head.Name)) return TReadStatus::Refused;
  return TReadStatus::Ok;
}

}  // namespace book
