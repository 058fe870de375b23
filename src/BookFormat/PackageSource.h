// Where the package reader, and the look for a signature, take a file's bytes from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace book {

// Where the reader takes its bytes from: the launcher's file stream, a host file, a buffer.
class TPackageSource {
 public:
  virtual ~TPackageSource() = default;
  virtual int64_t Size() = 0;
  // Reads up to count bytes at pos; fewer only at the end of the file.
  virtual size_t ReadAt(int64_t pos, void* buffer, size_t count) = 0;
};

}  // namespace book
