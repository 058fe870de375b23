// bookpack list: the header fields and the entry table of a package, as text or JSON.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/bookpack/package/BookReport.h"
#include "tools/bookpack/cli/Command.h"
#include "tools/bookpack/pages/PageChecks.h"
#include "tools/bookpack/stub/StubDressing.h"

namespace bookpack {

int RunList(const std::filesystem::path& file, bool json);

std::unique_ptr<Command> MakeListCommand();

// The JSON document that `list --json` prints (schema in README.md); look is what the
// launcher part shows of itself, its icon and version texts.
std::string ListJson(const std::filesystem::path& file, const BookReport& report,
                     const std::vector<PageFinding>& pages, const DressingSummary& look);

}  // namespace bookpack
