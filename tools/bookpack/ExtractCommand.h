// bookpack extract: writes a package's entries into a folder for inspection.
#pragma once

#include <filesystem>

namespace bookpack {

int RunExtract(const std::filesystem::path& file, const std::filesystem::path& folder, bool force,
               bool quiet);

}  // namespace bookpack
