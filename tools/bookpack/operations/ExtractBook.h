// Extracting a book: writes a package's entries into a folder for inspection.
#pragma once

#include <cstddef>
#include <filesystem>

#include "tools/bookpack/operations/WorkObserver.h"

namespace bookpack {

// force: write into a folder that is not empty. The observer is told the problems that refuse
// the package before Refusal is thrown; returns the number of files written.
size_t ExtractBook(const std::filesystem::path& file, const std::filesystem::path& folder,
                   bool force, WorkObserver& observer);

}  // namespace bookpack
