// The places are only named here; whether a stub stands there is for the caller to see.
#include "tools/bookpack/stub/StubLocation.h"

namespace bookpack {

std::vector<std::filesystem::path> InstalledStubFolders(const std::filesystem::path& toolFolder) {
  return {toolFolder, toolFolder.parent_path() / "share" / "pagorin-quivo"};
}

std::vector<std::filesystem::path> StubCandidates(
    const std::vector<std::filesystem::path>& folders) {
  std::vector<std::filesystem::path> out;
  for (const std::filesystem::path& folder : folders) out.push_back(folder / kStubFileName);
  return out;
}

std::vector<std::filesystem::path> AllStubCandidates(
    const std::vector<std::filesystem::path>& folders) {
  std::vector<std::filesystem::path> out;
  for (const std::filesystem::path& folder : folders) {
    out.push_back(folder / kStubFileName);
    out.push_back(folder / kStub64FileName);
  }
  return out;
}

}  // namespace bookpack
