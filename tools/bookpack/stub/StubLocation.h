// Where an installed bookpack keeps the launcher stubs: beside the tool itself, or in the
// install's share/pagorin-quivo/ folder. The caller says where the tool lies.
#pragma once

#include <filesystem>
#include <vector>

namespace bookpack {

inline constexpr const char* kStubFileName = "launcher.exe";  // the 32-bit product stub
inline constexpr const char* kStub64FileName = "launcher-x64.exe";

// The folders of an install whose tool lies in toolFolder, in the order they are looked at.
std::vector<std::filesystem::path> InstalledStubFolders(const std::filesystem::path& toolFolder);

// The product stub in each of the folders, in their order: where build finds its stub.
std::vector<std::filesystem::path> StubCandidates(
    const std::vector<std::filesystem::path>& folders);

// Both stubs in each of the folders: what verify compares a book's launcher part with.
std::vector<std::filesystem::path> AllStubCandidates(
    const std::vector<std::filesystem::path>& folders);

}  // namespace bookpack
