// bookpack verify: prints what the library's verification found; exits 0 when the package is
// clean (warnings alone keep 0), 1 when it has problems.
#pragma once

#include <memory>

#include "tools/bookpack/cli/Command.h"

namespace bookpack {

std::unique_ptr<Command> MakeVerifyCommand();

}  // namespace bookpack
