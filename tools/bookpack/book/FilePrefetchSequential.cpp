// Without threads (the Windows tool is built with a runtime that has none): each piece is
// read when it is asked for.
#include <algorithm>
#include <optional>

#include "tools/bookpack/book/FilePrefetch.h"
#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TextConversion.h"

namespace bookpack {

struct FilePrefetch::State {
  explicit State(const std::vector<BookFile>& all) : files(all) {}
  // A reference, not a copy: the caller's vector must outlive the FilePrefetch and stay unchanged.
  const std::vector<BookFile>& files;
  size_t index = 0;
  int64_t left = 0;  // bytes of the open file still to hand out
  std::optional<InputFile> open;
  std::vector<unsigned char> piece = std::vector<unsigned char>(static_cast<size_t>(kPieceSize));
};

FilePrefetch::FilePrefetch(const std::vector<BookFile>& files)
    : state_(std::make_unique<State>(files)) {}
FilePrefetch::~FilePrefetch() = default;

FilePrefetch::Piece FilePrefetch::NextPiece() {
  State& s = *state_;
  // Empty files yield no piece and are skipped. Asking for more pieces than the files hold makes
  // at() throw std::out_of_range.
  if (!s.open) {
    while (s.files.at(s.index).size == 0) ++s.index;
    s.open.emplace(s.files[s.index].path);
    s.left = s.files[s.index].size;
  }
  const BookFile& file = s.files[s.index];
  const size_t size = static_cast<size_t>(std::min(s.left, kPieceSize));
  // Nonzero only when the whole file fits in this piece: for "a.htm" with 10 bytes it is 6, so the
  // data starts at offset 6 and named spans 16 bytes.
  const size_t prefix =
      s.left == file.size && size == static_cast<size_t>(file.size) ? file.name.size() + 1 : 0;
  // A name beside a nearly full piece can exceed kPieceSize. Growing may move the buffer, so data
  // is taken from it only afterwards.
  if (s.piece.size() < prefix + size) s.piece.resize(prefix + size);
  std::copy(file.name.begin(), file.name.begin() + static_cast<ptrdiff_t>(prefix ? prefix - 1 : 0),
            s.piece.begin());
  if (prefix) s.piece[prefix - 1] = 0;
  unsigned char* const data = s.piece.data() + prefix;
  if (s.open->Read(data, size) != size) {
    throw Refusal(Shown(file.path) + " shrank while it was being packed; nothing was written");
  }
  s.left -= static_cast<int64_t>(size);
  if (s.left == 0) {
    unsigned char more = 0;
    // One byte is asked for beyond the scanned size; getting it means the file grew.
    if (s.open->Read(&more, 1) != 0) {
      throw Refusal(Shown(file.path) + " grew while it was being packed; nothing was written");
    }
    s.open.reset();
    ++s.index;
  }
  // endsBuffer keeps its default of true, since the next call overwrites this one buffer.
  Piece piece{{data, size}, {}};
  if (prefix) piece.named = {s.piece.data(), prefix + size};
  return piece;
}

}  // namespace bookpack
