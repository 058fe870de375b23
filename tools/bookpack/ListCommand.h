// bookpack list: the header fields and the entry table of a package, as text or JSON.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "BookReport.h"
#include "Command.h"

namespace bookpack {

int RunList(const std::filesystem::path& file, bool json);

std::unique_ptr<Command> MakeListCommand();

// The JSON document that `list --json` prints (schema in README.md).
std::string ListJson(const std::filesystem::path& file, const BookReport& report);

}  // namespace bookpack
