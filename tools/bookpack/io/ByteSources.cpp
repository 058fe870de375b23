// Both clip every read to their end, so a reader sees a source that ends there.
#include "tools/bookpack/io/ByteSources.h"

#include <algorithm>

namespace bookpack {

size_t CutSource::ReadAt(int64_t pos, void* buffer, size_t count) {
  if (pos < 0 || pos >= end_) return 0;
  return whole_.ReadAt(
      pos, buffer, static_cast<size_t>(std::min<int64_t>(end_ - pos, static_cast<int64_t>(count))));
}

size_t BytesSource::ReadAt(int64_t pos, void* buffer, size_t count) {
  if (pos < 0 || pos >= Size()) return 0;
  const size_t n = std::min(count, bytes_.size() - static_cast<size_t>(pos));
  std::copy_n(bytes_.begin() + pos, n, static_cast<unsigned char*>(buffer));
  return n;
}

}  // namespace bookpack
