// Finds the files of a book folder and names them the way a package does: relative paths
// joined with "\", sorted by byte order so that the same folder always gives the same table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Findings.h"

namespace bookpack {

struct BookFile {
  std::string name;  // relative, "\"-separated, printable ASCII when no finding says otherwise
  std::filesystem::path path;
  int64_t size = 0;
};

struct BookScan {
  std::vector<BookFile> files;
  Findings findings;  // names that cannot be carried, empty files, skipped links
};

// Throws Refusal when the folder is missing or not a folder.
BookScan ScanBookFolder(const std::filesystem::path& folder);

}  // namespace bookpack
