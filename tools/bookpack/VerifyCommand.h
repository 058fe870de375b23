// bookpack verify: every check the launcher makes, plus the portability checks.
#pragma once

#include <filesystem>

namespace bookpack {

// 0 when the package is clean (warnings alone keep 0), 1 when it has problems.
int RunVerify(const std::filesystem::path& file);

}  // namespace bookpack
