// Building a book: packs a book folder onto a copy of the launcher stub, after every check
// that could refuse it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/bookpack/book/BookScan.h"
#include "tools/bookpack/book/Findings.h"
#include "tools/bookpack/operations/WorkObserver.h"
#include "tools/bookpack/stub/StubDressing.h"

namespace bookpack {

struct BuildOptions {
  std::filesystem::path bookFolder;
  std::string mainFile;  // relative; "/" is accepted and turned into "\"
  bool runDirect = false;
  std::optional<std::string> bookId;  // 32 hex digits; derived from the content when absent
  std::optional<std::filesystem::path> launcher;
  // Where the stub is looked for when launcher is not given, in order (an installed tool's
  // own folder and its share/pagorin-quivo).
  std::vector<std::filesystem::path> stubFolders;
  std::filesystem::path output;
  std::vector<std::string> excludes;  // glob patterns on the relative path
  bool includeHidden = false;
  bool strict = false;       // a warning that breaks a page refuses the book, as an error does
  DressingOptions dressing;  // none given: the stub is copied byte for byte
};

// What was written, for the summary.
struct BuiltBook {
  Findings findings;             // every finding of the checks, as the observer was told
  std::vector<LeftOut> leftOut;  // what the book folder held that was not packed
  size_t fileCount = 0;
  int64_t size = 0;  // of the whole executable
  std::string bookId;
  std::string mainFile;  // as written, with "\"
  std::filesystem::path stub;
  std::string stubKind;  // "32-bit launcher 1.0.0.0"
  bool dressed = false;
};

// Throws Refusal when the book or the options are refused, and Interrupted when the observer
// asked to stop; either way no file is left at the output.
BuiltBook BuildBook(const BuildOptions& options, WorkObserver& observer);

}  // namespace bookpack
