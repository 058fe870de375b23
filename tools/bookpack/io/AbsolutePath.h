// Where a path the user gave lies, for the checks that what a command writes is none of what
// it reads: compared absolute, with the links resolved as far as the path exists.
#pragma once

#include <filesystem>

namespace bookpack {

// The path made absolute and canonical as far as it exists; lexically normal when the system
// cannot tell more.
std::filesystem::path Absolute(const std::filesystem::path& path);

// Whether `inner` is `outer` or lies below it, both absolute; "book/" names "book".
bool IsWithin(const std::filesystem::path& inner, std::filesystem::path outer);

}  // namespace bookpack
