// Where an installed bookpack finds the launcher stub when --launcher is not given: beside
// the tool itself, or in the install's share/pagorin-quivo/ folder.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace bookpack {

inline constexpr const char* kStubFileName = "launcher.exe";  // the 32-bit product stub
inline constexpr const char* kStub64FileName = "launcher-x64.exe";

// The places looked at, in order, for a tool whose executable lies in toolFolder.
std::vector<std::filesystem::path> StubCandidates(const std::filesystem::path& toolFolder);

// Both stubs in each of those places: what verify compares a book's launcher part with.
std::vector<std::filesystem::path> AllStubCandidates(const std::filesystem::path& toolFolder);

// The folder of the running executable, when the system can tell.
std::optional<std::filesystem::path> RunningToolFolder();

}  // namespace bookpack
