// The book's small files read ahead, in table order, while the files before them are hashed
// and written: a book of many small files spends most of its time opening and reading them,
// which a second thread does beside the work of the first. Large files are left to the
// caller to stream through its buffer, so memory stays bounded.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "BookScan.h"

namespace bookpack {

class FilePrefetch {
 public:
  // Files of at most this many bytes are read ahead whole.
  static constexpr int64_t kSmallFile = int64_t{256} << 10;

  explicit FilePrefetch(const std::vector<BookFile>& files);
  ~FilePrefetch();
  FilePrefetch(const FilePrefetch&) = delete;
  FilePrefetch& operator=(const FilePrefetch&) = delete;

  // The next file's bytes, or nullopt when the caller streams it itself (a large file, or a
  // build without the second thread). Throws the Refusal met reading it (cannot read, shrank,
  // grew), with the same words as a streamed file.
  std::optional<std::vector<unsigned char>> Next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace bookpack
