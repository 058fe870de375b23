// The folder of the running bookpack, where an installed tool finds its stubs.
#pragma once

#include <filesystem>
#include <vector>

namespace bookpack {

// The stub folders of the install the running tool belongs to; none when the system cannot
// tell where the tool lies.
std::vector<std::filesystem::path> RunningToolStubFolders();

}  // namespace bookpack
