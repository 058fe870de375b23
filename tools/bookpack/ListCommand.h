// bookpack list: the header fields and the entry table of a package, as text or JSON.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BookReport.h"
#include "Command.h"
#include "PageChecks.h"

namespace bookpack {

int RunList(const std::filesystem::path& file, bool json);

std::unique_ptr<Command> MakeListCommand();

// The JSON document that `list --json` prints (schema in README.md).
std::string ListJson(const std::filesystem::path& file, const BookReport& report,
                     const std::vector<PageFinding>& pages);

}  // namespace bookpack
