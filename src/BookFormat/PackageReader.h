// Reads a book package from the end of a file, or from in front of its signature: finds the
// trailer with one read of the file's tail, decodes and checks the header, and walks the entry
// table one entry head at a time.
// Every position and length is checked against the file before it is used, so a damaged or
// hostile package is refused (or reported cut short) and no byte that was not read is used.
#pragma once

#include <cstdint>
#include <string>

#include "BookFormat/BookFormat.h"
#include "BookFormat/PackageSource.h"

namespace book {

enum class TReadStatus {
  Ok,
  Refused,   // not a package, or one the launcher will not accept: a quiet "no"
  CutShort,  // the package claims bytes the file does not have: the stream read error
};

struct TBookHeaderFields {
  std::string BookId;
  std::string MainFileName;
  bool RunDirect = false;
  uint8_t RunDirectByte = 0;
  int32_t BuilderMark = 0;
  int32_t EntryCount = 0;
  int32_t TableOffset = 0;
  int32_t TableEnd = 0;
};

struct TEntryHead {
  int64_t Offset = 0;  // position of its NameLength word
  int32_t NameLength = 0;
  std::string Name;  // up to the first zero byte of the stored name
  int32_t DataLength = 0;
  int64_t DataOffset = 0;  // position of its first data byte
};

class TPackageReader {
 public:
  // headerStore: a caller that keeps the header as read gives its own buffer, which must
  // outlive the reader; otherwise the reader keeps it.
  explicit TPackageReader(TPackageSource& source, TBookHeader* headerStore = nullptr);

  // The trailer nearest the end among the last kTrailerScanSpan end positions; failing that,
  // in a signed file whose certificate table lies at its end, the trailer nearest the table's
  // start among its kMaxSignaturePadding + 1 end positions, and from then on FileSize is the
  // table's offset.
  bool FindTrailer();
  // HeaderSize and the header in front of the trailer, then the id and main file name rules.
  TReadStatus ReadHeader();
  // The table's count word at TableOffset, which must equal EntryCount.
  TReadStatus ReadTableCount();
  // The next entry's head; afterwards the cursor stands behind its data. The data length is
  // checked for being positive and the name for staying below the book folder, but data that
  // runs past the end of the file is left for the copy to meet, which reports it.
  TReadStatus ReadEntryHead(TEntryHead& head);
  // The head fields as read, before the rules on them are applied: for tools that report.
  TReadStatus ReadRawEntryHead(TEntryHead& head);

  int64_t FileSize() const { return FFileSize; }
  int64_t TrailerOffset() const { return FTrailerOffset; }
  const TBookHeaderFields& Header() const { return FHeader; }
  const TBookHeader& RawHeader() const { return FRaw; }
  int64_t Cursor() const { return FCursor; }

 private:
  bool ReadExact(int64_t pos, void* buffer, size_t count);
  // The trailer nearest last among the span end positions last, last - 1, ...
  bool FindTrailerEnding(int64_t last, int64_t span);

  TPackageSource& FSource;
  int64_t FFileSize = 0;
  int64_t FTrailerOffset = -1;
  int64_t FCursor = 0;
  TBookHeader FOwnHeader{};
  TBookHeader& FRaw;  // FOwnHeader or the caller's
  TBookHeaderFields FHeader;
};

}  // namespace book
