// In-memory package files for tests: a source over a byte vector, a sink that appends to one,
// and a small builder that lays out a book the way the publishers' tool does.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BookFormat/BookFormat.h"
#include "BookFormat/PackageReader.h"
#include "BookFormat/PackageWriter.h"

namespace book::testing {

using Bytes = std::vector<unsigned char>;

// Builds a package in memory and reads it back without a disk. TestBook::Build drives a
// TPackageWriter whose output MemorySink appends to a byte vector, and MemorySource serves such a
// vector to a reader. Source and sink hold only references, so the vector must outlive them.
class MemorySource : public TPackageSource {
 public:
  explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  size_t ReadAt(int64_t pos, void* buffer, size_t count) override {
    if (pos < 0 || pos >= Size()) return 0;
    // Cuts a read that runs past the end: with 10 bytes, position 8 and count 5 give 2. The check
    // above keeps the subtraction from wrapping.
    const size_t n = std::min(count, bytes_.size() - static_cast<size_t>(pos));
    std::memcpy(buffer, bytes_.data() + pos, n);
    return n;
  }

 private:
  const Bytes& bytes_;
};

class MemorySink : public TPackageSink {
 public:
  explicit MemorySink(Bytes& bytes) : bytes_(bytes) {}
  void Write(const void* data, size_t count) override {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
  }

 private:
  Bytes& bytes_;
};

inline Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct TestEntry {
  std::string name;
  Bytes data;
};

struct TestBook {
  std::string id = "0123456789abcdef0123456789abcdef";
  std::string mainFile = "index.html";
  uint8_t runDirect = 0;
  std::vector<TestEntry> entries = {{"index.html", ToBytes("<html>book</html>")},
                                    {"pages\\p1.html", ToBytes("<p>one</p>")}};
  Bytes prefix = ToBytes("MZ stub stands here");
  bool withIndex = true;
  Bytes suffix;  // bytes after the trailer, e.g. a signature

  Bytes Build() const {
    Bytes out = prefix;
    MemorySink sink(out);
    // The prefix is already in the vector, so the writer is given its length, 19 by default, as
    // the position where the package begins.
    TPackageWriter writer(sink, static_cast<int64_t>(prefix.size()),
                          static_cast<int32_t>(entries.size()), withIndex);
    int key = 0;
    for (const TestEntry& e : entries) {
      char keyText[33];
      // 32 hex digits and the terminator fill the 33 bytes. The counter makes each entry's key
      // different: ...01, ...02 and so on.
      std::snprintf(keyText, sizeof keyText, "%032x", ++key);
      writer.AddEntry(e.name, e.data, keyText);
    }
    writer.Finish({id, mainFile, runDirect});
    out.insert(out.end(), suffix.begin(), suffix.end());
    return out;
  }
};

}  // namespace book::testing
