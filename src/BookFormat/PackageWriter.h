// Writes a book package behind whatever the sink already holds (the launcher stub): the entry
// table, streamed entry by entry, then the optional entry index, the header and the trailer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BookFormat/BookFormat.h"

namespace book {

class TPackageSink {
 public:
  virtual ~TPackageSink() = default;
  virtual void Write(const void* bytes, size_t count) = 0;
  // Bytes the caller keeps unchanged until it tells the sink otherwise (the sink's own
  // business, such as a flush): a sink may then write them from where they are instead of
  // copying them.
  virtual void WriteHeld(const void* bytes, size_t count) { Write(bytes, count); }
};

struct TBookHeaderValues {
  std::string BookId;        // up to 32 characters
  std::string MainFileName;  // up to 256 characters
  uint8_t RunDirect = 0;
  int32_t BuilderMark = kBuilderMark;
};

class TPackageWriter {
 public:
  // startOffset: how many bytes stand in front of the package in the file being written.
  TPackageWriter(TPackageSink& sink, int64_t startOffset, int32_t entryCount,
                 bool withIndex = true);

  // Writes the entry's head; exactly dataLength bytes must follow through WriteData.
  void BeginEntry(std::string_view name, int32_t dataLength, std::string_view entryKey = {});
  void WriteData(std::span<const unsigned char> bytes);
  // The same, for bytes that stay unchanged until the sink has written them (WriteHeld).
  void WriteHeldData(std::span<const unsigned char> bytes);
  // Replaces the index key of the entry begun last: a writer that derives the key from the
  // entry's bytes learns it only after streaming them.
  void SetEntryKey(std::string_view entryKey);
  void AddEntry(std::string_view name, std::span<const unsigned char> data,
                std::string_view entryKey = {});
  // Index, header, HeaderSize and trailer. Throws std::logic_error when the entries written
  // do not match the count given, or an entry's data is incomplete.
  void Finish(const TBookHeaderValues& values);

  int64_t Position() const { return FPosition; }

 private:
  void Put(const void* bytes, size_t count);
  void PutHeld(const void* bytes, size_t count);
  void TakeData(size_t count);
  void PutInt32(int32_t value);
  void CloseEntry();

  TPackageSink& FSink;
  int64_t FPosition;
  int32_t FTableOffset;
  int32_t FEntryCount;
  int32_t FWritten = 0;
  int64_t FDataLeft = 0;
  bool FWithIndex;
  std::vector<TEntryIndexRecord> FIndex;
};

// Encodes header values into the 1024-byte block, TableEnd and counts included.
TBookHeader EncodeHeader(const TBookHeaderValues& values, int32_t entryCount, int32_t tableOffset,
                         int32_t tableEnd);

}  // namespace book
