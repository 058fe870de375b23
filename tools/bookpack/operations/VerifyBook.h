// Verifying a book: every check the launcher makes, the portability checks, every entry's
// data against its key, the launcher part and the signature.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/bookpack/book/Findings.h"

namespace bookpack {

struct Verification {
  Findings findings;               // in the order they are reported
  std::vector<std::string> notes;  // which launcher the book carries, where its signature lies
  size_t entryCount = 0;
  std::string mainFile;  // empty when the header could not be read
  // The errors, each grouped finding counted with the ones it stands for.
  size_t Problems() const { return Tally(findings).errors; }
  bool Clean() const { return Problems() == 0; }
};

// stubFolders: where the launchers the book's launcher part is compared with are installed.
// Throws Refusal only when the file cannot be read at all.
Verification VerifyBook(const std::filesystem::path& file,
                        const std::vector<std::filesystem::path>& stubFolders);

}  // namespace bookpack
