// bookpack extract: writes a package's entries into a folder for inspection.
#pragma once

#include <memory>

#include "tools/bookpack/cli/Command.h"

namespace bookpack {

std::unique_ptr<Command> MakeExtractCommand();

}  // namespace bookpack
