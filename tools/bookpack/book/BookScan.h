// Finds the files of a book folder and names them the way a package does: relative paths
// joined with "\", sorted by byte order so that the same folder always gives the same table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/bookpack/book/Exclusions.h"
#include "tools/bookpack/book/Findings.h"

namespace bookpack {

struct BookFile {
  std::string name;  // relative, "\"-separated, in UTF-8 as the file system gives it
  std::filesystem::path path;
  int64_t size = 0;
};

struct LeftOut {
  std::string name;  // relative, "\"-separated; a folder ends with "\"
  std::string reason;
};

struct BookScan {
  std::vector<BookFile> files;
  std::vector<LeftOut> leftOut;         // excluded files and folders, in walk order
  Findings findings;                    // names that cannot be carried, empty files, skipped links
  std::vector<std::string> emptyFiles;  // left out, since a package cannot carry them
};

// Throws Refusal, naming the path and the system's reason, when the folder is missing or
// anything below it cannot be listed or classified: a book built from part of its folder
// must never look like a success. Whether each file can be read shows when it is packed.
// shouldStop, when given, is asked now and then during the walk (a folder of many thousand
// files takes a while); true ends it with Interrupted.
BookScan ScanBookFolder(const std::filesystem::path& folder, const Exclusions& exclusions,
                        const std::function<bool()>& shouldStop = {});

}  // namespace bookpack
