// Reads a book package from the end of a file: finds the trailer with one read of the file's
// tail, decodes and checks the header, and walks the entry table one entry head at a time.
// Every position and length is checked against the file before it is used, so a damaged or
// hostile package is refused (or reported cut short) and no byte that was not read is used.
#pragma once

#include <cstdint>
#include <string>

#include "BookFormat.h"

namespace book {

// Where the reader takes its bytes from: the launcher's file stream, a host file, a buffer.
class PackageSource {
 public:
  virtual ~PackageSource() = default;
  virtual int64_t Size() = 0;
  // Reads up to count bytes at pos; fewer only at the end of the file.
  virtual size_t ReadAt(int64_t pos, void* buffer, size_t count) = 0;
};

enum class ReadStatus {
  Ok,
  Refused,   // not a package, or one the launcher will not accept: a quiet "no"
  CutShort,  // the package claims bytes the file does not have: the stream read error
};

struct BookHeaderFields {
  std::string BookId;
  std::string MainFileName;
  bool RunDirect = false;
  uint8_t RunDirectByte = 0;
  int32_t BuilderMark = 0;
  int32_t EntryCount = 0;
  int32_t TableOffset = 0;
  int32_t TableEnd = 0;
};

struct EntryHead {
  int64_t Offset = 0;      // position of its NameLength word
  int32_t NameLength = 0;
  std::string Name;        // up to the first zero byte of the stored name
  int32_t DataLength = 0;
  int64_t DataOffset = 0;  // position of its first data byte
};

class PackageReader {
 public:
  // headerStore: a caller that keeps the header as read gives its own buffer, which must
  // outlive the reader; otherwise the reader keeps it.
  explicit PackageReader(PackageSource& source, TBookHeader* headerStore = nullptr);

  // The trailer nearest the end among the last kTrailerScanSpan end positions.
  bool FindTrailer();
  // HeaderSize and the header in front of the trailer, then the id and main file name rules.
  ReadStatus ReadHeader();
  // The table's count word at TableOffset, which must equal EntryCount.
  ReadStatus ReadTableCount();
  // The next entry's head; afterwards the cursor stands behind its data. The data length is
  // checked for being positive and the name for staying below the book folder, but data that
  // runs past the end of the file is left for the copy to meet, which reports it.
  ReadStatus ReadEntryHead(EntryHead& head);
  // The head fields as read, before the rules on them are applied: for tools that report.
  ReadStatus ReadRawEntryHead(EntryHead& head);

  int64_t FileSize() const { return fileSize_; }
  int64_t TrailerOffset() const { return trailerOffset_; }
  const BookHeaderFields& Header() const { return header_; }
  const TBookHeader& RawHeader() const { return raw_; }
  int64_t Cursor() const { return cursor_; }

 private:
  bool ReadExact(int64_t pos, void* buffer, size_t count);

  PackageSource& source_;
  int64_t fileSize_ = 0;
  int64_t trailerOffset_ = -1;
  int64_t cursor_ = 0;
  TBookHeader ownHeader_{};
  TBookHeader& raw_;  // ownHeader_ or the caller's
  BookHeaderFields header_;
};

}  // namespace book
