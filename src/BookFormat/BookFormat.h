// The book package layout: what the building tool appends to the launcher and what the launcher
// reads back from the end of its own file. Plain C++, shared by the launcher, tools and fuzzers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace book {

static_assert(std::endian::native == std::endian::little, "the package is little-endian on disk");

// Six of these words, 24 bytes, close the package. The trailer may be followed by at most
// kTrailerScanSpan - 1 bytes of other data, so the reader tries every end position in the
// file's last kTrailerScanSpan bytes, nearest the end first; or by a signature of any size,
// which the reader finds through the file's PE headers (CertificateTable.h).
inline constexpr int32_t kTrailerWord = 0x022AE5E5;
inline constexpr int32_t kTrailerWordCount = 6;
inline constexpr int32_t kTrailerSize = kTrailerWordCount * 4;
inline constexpr int32_t kTrailerScanSpan = 8000;

inline constexpr int32_t kHeaderSize = 1024;  // also the only accepted HeaderSize value
inline constexpr int32_t kHeaderSizeField = 4;
inline constexpr int32_t kBuilderMark = 1000;
inline constexpr int32_t kIndexRecordSize = 36;
inline constexpr size_t kBookIdSize = 32;
inline constexpr size_t kMainFileNameSize = 256;
inline constexpr size_t kEntryKeySize = 32;
// Positions and lengths are signed 32-bit numbers, so no package file reaches 2 GiB.
inline constexpr int64_t kMaxFileSize = INT32_MAX;

#pragma pack(push, 1)
struct TBookHeader {
  int32_t BuilderMark;
  char BookId[kBookIdSize];
  int32_t EntryCount;
  int32_t TableOffset;
  int32_t TableEnd;
  uint8_t RunDirect;
  char MainFileName[kMainFileNameSize];
  uint8_t Reserved[719];
};

struct TEntryIndexRecord {
  char EntryKey[kEntryKeySize];
  int32_t EntryOffset;
};
#pragma pack(pop)

static_assert(sizeof(TBookHeader) == kHeaderSize);
static_assert(offsetof(TBookHeader, BuilderMark) == 0);
static_assert(offsetof(TBookHeader, BookId) == 4);
static_assert(offsetof(TBookHeader, EntryCount) == 36);
static_assert(offsetof(TBookHeader, TableOffset) == 40);
static_assert(offsetof(TBookHeader, TableEnd) == 44);
static_assert(offsetof(TBookHeader, RunDirect) == 48);
static_assert(offsetof(TBookHeader, MainFileName) == 49);
static_assert(offsetof(TBookHeader, Reserved) == 305);
static_assert(sizeof(TEntryIndexRecord) == kIndexRecordSize);

// A fixed-size text field read up to its first zero byte or to its end.
std::string FixedText(const char* field, size_t size);

// A name stays below the book folder when it holds no ":", does not begin with "\" or "/",
// and has no ".." component ("\" and "/" both separate components for this rule).
bool StaysBelowBookFolder(std::string_view name);
// Whether one of the name's components is "..", with "\" and "/" both separating them.
bool HasParentComponent(std::string_view name);

// A book id names one folder, and the one it is written as: non-empty, no "\", "/" or ":", and
// no trailing "." or " " (which Windows drops, so "." and ".." are refused too).
bool IsPlainFolderName(std::string_view name);

// Only the value 1 asks for the shell; 0 and every other byte mean no.
inline bool IsRunDirect(uint8_t flag) { return flag == 1; }

int32_t LoadInt32(const void* bytes);
void StoreInt32(void* bytes, int32_t value);

}  // namespace book
