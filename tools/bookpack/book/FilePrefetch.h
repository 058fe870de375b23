// The book's files read in table order, in pieces, for the package writer. On Linux a second
// thread reads ahead while the pieces before are hashed and written: a book of many small
// files spends most of its time opening and reading them, and a large file is read while the
// previous megabyte is written. The pieces waiting are bounded, so memory stays flat.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "tools/bookpack/book/BookScan.h"

namespace bookpack {

class FilePrefetch {
 public:
  // A file is handed out in pieces of at most this many bytes.
  static constexpr int64_t kPieceSize = int64_t{1} << 20;

  explicit FilePrefetch(const std::vector<BookFile>& files);
  ~FilePrefetch();
  FilePrefetch(const FilePrefetch&) = delete;
  FilePrefetch& operator=(const FilePrefetch&) = delete;

  struct Piece {
    std::span<const unsigned char> data;
    // For a file that comes whole in one piece: its name, a zero byte and its data side by
    // side, so that a hash over them needs no copy. May be empty; then only data is given.
    std::span<const unsigned char> named;
    // The last piece of its buffer. Every piece handed out since the previous such piece
    // stays valid until the call after this one, which may hand the buffer back to be filled
    // again: pieces can be written out together up to here.
    bool endsBuffer = true;
  };

  // The next piece of the files, in order: a file of N bytes comes as pieces that add up to
  // N. Throws the Refusal met reading it (cannot read, shrank, grew).
  Piece NextPiece();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace bookpack
