// libFuzzer entry: every input is a whole book executable, read by the library's listing (with
// and without the page checks) and verification, as a reader runs list and verify on a book
// they do not trust. Refusing the book is their job; anything else escaping them (another
// exception, a fault the sanitizers see, a run out of memory or time) is a crash.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/operations/ListBook.h"
#include "tools/bookpack/operations/VerifyBook.h"

namespace {

// The book lives in memory under a name the library opens like any file, so nothing is left
// on disk however the run ends.
int BookMemory() {
  static const int kDescriptor = memfd_create("book", 0);
  return kDescriptor;
}

const std::filesystem::path& BookFile() {
  static const std::filesystem::path kPath = "/proc/self/fd/" + std::to_string(BookMemory());
  return kPath;
}

template <class Run>
void Refusing(Run run) {
  try {
    run();
  } catch (const bookpack::Refusal&) {
    // The book was refused, with its reason: what the command is for.
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (BookMemory() < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ftruncate(BookMemory(), 0) != 0 ||
      pwrite(BookMemory(), data, size, 0) != static_cast<ssize_t>(size)) {
    std::perror("writing the book");
    std::abort();
  }
  Refusing([] { bookpack::ListBook(BookFile(), false); });
  Refusing([] { bookpack::ListBook(BookFile(), true); });
  Refusing([] { bookpack::VerifyBook(BookFile(), {}); });
  return 0;
}
