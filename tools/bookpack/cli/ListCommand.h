// bookpack list: the header fields and the entry table of a package, as text or JSON.
#pragma once

#include <memory>

#include "tools/bookpack/cli/Command.h"

namespace bookpack {

std::unique_ptr<Command> MakeListCommand();

}  // namespace bookpack
