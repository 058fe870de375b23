// libFuzzer entry: every input is a whole book executable, read by `list`, `list --json` and
// `verify` as a reader runs them on a book they do not trust. Refusing the book is their job;
// anything else escaping them (an exception of the library, a fault the sanitizers see, a
// run out of memory or time) is a crash.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>

#include "tools/bookpack/ListCommand.h"
#include "tools/bookpack/Refusal.h"
#include "tools/bookpack/VerifyCommand.h"

namespace {

// The commands' reports are not what is checked; they go nowhere, and cost no terminal time.
class Discard final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

const std::filesystem::path& BookFile() {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("quivo-book-audit-fuzz-" + std::to_string(getpid()) + ".exe");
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
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(BookFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Refusing([] { bookpack::RunList(BookFile(), false); });
  Refusing([] { bookpack::RunList(BookFile(), true); });
  Refusing([] { bookpack::RunVerify(BookFile(), false); });
  return 0;
}
