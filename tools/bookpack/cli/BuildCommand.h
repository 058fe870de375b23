// bookpack build: packs a book folder onto a copy of the launcher stub.
#pragma once

#include <memory>

#include "tools/bookpack/cli/Command.h"

namespace bookpack {

std::unique_ptr<Command> MakeBuildCommand();

}  // namespace bookpack
