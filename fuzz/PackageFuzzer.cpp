// libFuzzer entry: every input is a whole package file; a broken promise of the extraction walk
// (a write outside the book folder, a read outside the file) is a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/ExtractionCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const book::fuzzing::ExtractionReport report = book::fuzzing::CheckExtraction({data, size});
  if (!report.violations.empty()) {
    for (const std::string& violation : report.violations) {
      std::fprintf(stderr, "extraction check: %s\n", violation.c_str());
    }
    std::abort();
  }
  return 0;
}
