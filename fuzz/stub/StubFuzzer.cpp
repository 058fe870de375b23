// libFuzzer entry of one stub fuzzer: QUIVO_STUB_CHECK names its check (fuzz/libfuzzer builds
// this file once per target). A broken promise is a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/stub/StubChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bookpack::fuzzing::Violations violations =
      bookpack::fuzzing::QUIVO_STUB_CHECK({data, size});
  if (!violations.empty()) {
    for (const std::string& violation : violations) {
      (void)std::fprintf(stderr, "stub check: %s\n", violation.c_str());
    }
    std::abort();
  }
  return 0;
}
