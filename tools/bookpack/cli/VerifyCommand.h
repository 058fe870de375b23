// bookpack verify: every check the launcher makes, the portability checks, every entry's
// data against its key, the launcher part and the signature.
#pragma once

#include <filesystem>
#include <memory>

#include "tools/bookpack/cli/Command.h"

namespace bookpack {

// 0 when the package is clean (warnings alone keep 0), 1 when it has problems. quiet: print
// the problems only, for scripts.
int RunVerify(const std::filesystem::path& file, bool quiet);

std::unique_ptr<Command> MakeVerifyCommand();

}  // namespace bookpack
