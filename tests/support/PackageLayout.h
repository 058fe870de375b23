// Where each part of a built package lies, for tests that damage one field on purpose. Every
// position is worked out from the format's own definitions (its constants and the offsets of
// its packed structs) and from the lengths the file itself stores, never written as a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "BookFormat/BookFormat.h"

namespace book::testing {

// One entry of the entry table: NameLength word, name, DataLength word, data.
struct EntryRecord {
  size_t nameLengthWord;
  size_t name;
  size_t dataLengthWord;
  size_t data;
  size_t end;  // the next entry's NameLength word, or the table's end
};

class PackageLayout {
 public:
  static constexpr size_t kWord = sizeof(int32_t);

  // suffixSize: bytes behind the trailer (a signature, say).
  explicit PackageLayout(const std::vector<unsigned char>& file, size_t suffixSize = 0)
      : trailer(At(file, file.size() - suffixSize, kTrailerSize)),
        headerSizeWord(trailer - kHeaderSizeField),
        header(headerSizeWord - sizeof(TBookHeader)),
        table(Stored(file, header + offsetof(TBookHeader, TableOffset))),
        tableEnd(Stored(file, header + offsetof(TBookHeader, TableEnd))) {
    size_t position = table + kWord;
    const int32_t count = LoadInt32(&file[header + offsetof(TBookHeader, EntryCount)]);
    for (int32_t i = 0; i < count && position + kWord <= file.size(); ++i) {
      EntryRecord entry{};
      entry.nameLengthWord = position;
      entry.name = position + kWord;
      entry.dataLengthWord = entry.name + Stored(file, entry.nameLengthWord);
      entry.data = entry.dataLengthWord + kWord;
      entry.end = entry.data + Stored(file, entry.dataLengthWord);
      entries.push_back(entry);
      position = entry.end;
    }
  }

  // The header's fields.
  size_t BuilderMark() const { return header + offsetof(TBookHeader, BuilderMark); }
  size_t BookId() const { return header + offsetof(TBookHeader, BookId); }
  size_t EntryCount() const { return header + offsetof(TBookHeader, EntryCount); }
  size_t TableOffset() const { return header + offsetof(TBookHeader, TableOffset); }
  size_t TableEnd() const { return header + offsetof(TBookHeader, TableEnd); }
  size_t RunDirect() const { return header + offsetof(TBookHeader, RunDirect); }
  size_t MainFileName() const { return header + offsetof(TBookHeader, MainFileName); }
  size_t Reserved() const { return header + offsetof(TBookHeader, Reserved); }

  // The entry index between the table's end and the header, one record per entry.
  size_t IndexRecords() const { return (header - tableEnd) / sizeof(TEntryIndexRecord); }
  size_t IndexRecord(size_t index) const { return tableEnd + index * sizeof(TEntryIndexRecord); }
  size_t IndexEntryOffset(size_t index) const {
    return IndexRecord(index) + offsetof(TEntryIndexRecord, EntryOffset);
  }

  size_t trailer;         // the first of the trailer's words
  size_t headerSizeWord;  // HeaderSize, in front of the trailer
  size_t header;          // the TBookHeader, in front of HeaderSize
  size_t table;           // the TableCount word, where the header's TableOffset points
  size_t tableEnd;        // behind the last entry's data, where the header's TableEnd points
  std::vector<EntryRecord> entries;

 private:
  static size_t At(const std::vector<unsigned char>& file, size_t end, size_t tailSize) {
    if (end > file.size() || end < tailSize + kHeaderSizeField + sizeof(TBookHeader)) {
      throw std::out_of_range("no package ends there");
    }
    return end - tailSize;
  }
  static size_t Stored(const std::vector<unsigned char>& file, size_t position) {
    if (position + kWord > file.size()) throw std::out_of_range("a word beyond the file");
    return static_cast<size_t>(static_cast<uint32_t>(LoadInt32(&file[position])));
  }
};

}  // namespace book::testing
