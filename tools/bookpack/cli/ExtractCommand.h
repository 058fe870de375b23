// bookpack extract: writes a package's entries into a folder for inspection.
#pragma once

#include <filesystem>
#include <memory>

#include "tools/bookpack/cli/Command.h"

namespace bookpack {

int RunExtract(const std::filesystem::path& file, const std::filesystem::path& folder, bool force,
               bool quiet);

std::unique_ptr<Command> MakeExtractCommand();

}  // namespace bookpack
