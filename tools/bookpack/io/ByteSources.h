// Sources of bytes for the package reader besides a file: the first bytes of another source,
// and bytes in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "BookFormat/PackageReader.h"

namespace bookpack {

// The first `end` bytes of a source as a source of their own: a book in front of its signature.
class CutSource : public book::TPackageSource {
 public:
  CutSource(book::TPackageSource& whole, int64_t end) : whole_(whole), end_(end) {}
  int64_t Size() override { return end_; }
  size_t ReadAt(int64_t pos, void* buffer, size_t count) override;

 private:
  book::TPackageSource& whole_;
  int64_t end_;
};

// Bytes in memory as a source: a launcher part read whole, or a stub dressed for comparison.
class BytesSource : public book::TPackageSource {
 public:
  explicit BytesSource(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  size_t ReadAt(int64_t pos, void* buffer, size_t count) override;

 private:
  const std::vector<unsigned char>& bytes_;
};

}  // namespace bookpack
