// Without threads (the Windows tool is built with a runtime that has none): every file is
// streamed by the caller, in order.
#include "FilePrefetch.h"

namespace bookpack {

struct FilePrefetch::State {};

FilePrefetch::FilePrefetch(const std::vector<BookFile>&) {}
FilePrefetch::~FilePrefetch() = default;

std::optional<std::vector<unsigned char>> FilePrefetch::Next() { return std::nullopt; }

}  // namespace bookpack
