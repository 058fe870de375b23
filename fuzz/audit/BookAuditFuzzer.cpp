// libFuzzer entry: every input is a whole book executable, read by `list`, `list --json` and
// `verify` as a reader runs them on a book they do not trust. Refusing the book is their job;
// anything else escaping them (an exception of the library, a fault the sanitizers see, a
// run out of memory or time) is a crash.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <streambuf>

#include "tools/bookpack/cli/ListCommand.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/cli/VerifyCommand.h"

namespace {

// The commands' reports are not what is checked; they go nowhere, and cost no terminal time.
class Discard final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The book lives in memory under a name the commands open like any file, so nothing is left
// on disk however the run ends.
int BookMemory() {
  static const int fd = memfd_create("book", 0);
  return fd;
}

const std::filesystem::path& BookFile() {
  static const std::filesystem::path file = "/proc/self/fd/" + std::to_string(BookMemory());
  return file;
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
  static Discard discard;
  std::cout.rdbuf(&discard);
  std::cerr.rdbuf(&discard);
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
  Refusing([] { bookpack::RunList(BookFile(), false); });
  Refusing([] { bookpack::RunList(BookFile(), true); });
  Refusing([] { bookpack::RunVerify(BookFile(), false); });
  return 0;
}
