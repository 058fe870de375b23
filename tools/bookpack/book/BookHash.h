// Content-derived identifiers: the book id and the per-entry keys, both XXH3 128-bit hashes
// written as 32 lowercase hex digits, so the same book always gives the same package bytes.
//   book id:   over every entry in table order: name, one zero byte, the data length as a
//              4-byte little-endian number, then the data
//   entry key: over the entry's name, one zero byte and its data; a key already given to an
//              earlier entry is hashed again until it is unique
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bookpack {

// A book id as packages carry it and BookId() writes it: 32 lowercase hex digits.
inline constexpr size_t kBookIdLength = 32;
bool IsBookId(std::string_view id);

class BookHasher {
 public:
  BookHasher();
  ~BookHasher();
  BookHasher(const BookHasher&) = delete;
  BookHasher& operator=(const BookHasher&) = delete;

  void BeginEntry(std::string_view name, int32_t dataLength);
  void Update(std::span<const unsigned char> data);
  // The key of the entry begun last, unique among the keys given so far.
  std::string EndEntry();
  // BeginEntry, Update and EndEntry at once, for an entry whose name, zero byte and data lie
  // side by side (named): its key is hashed in one go, cheaper than through a running state
  // on a small file.
  std::string WholeEntry(size_t nameLength, std::span<const unsigned char> named);
  std::string BookId() const;

 private:
  // A key as its 128 bits: the hex text is made from them one to one, so two keys are the
  // same text exactly when they are the same bits, and the bits are cheaper to keep.
  struct Key {
    uint64_t high;
    uint64_t low;
    bool operator==(const Key&) const = default;
  };
  std::string UniqueKey(Key key);
  // False when the key was given before.
  bool Remember(Key key);
  void Grow();

  struct States;
  std::unique_ptr<States> states_;
  // The keys given so far, in an open-addressing table (a key of all zero bits marks a free
  // slot, and is remembered apart): one probe into a flat array per entry, where a node-based
  // set cost an allocation and a cache miss per entry on a book of many files.
  std::vector<Key> slots_;
  size_t remembered_ = 0;
  bool zeroGiven_ = false;
};

}  // namespace bookpack
