// The tool's own folder is asked of the system rather than taken from argv[0], which a
// shell may give as a bare name found on PATH.
#include "tools/bookpack/stub/StubLocation.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace bookpack {

std::vector<std::filesystem::path> StubCandidates(const std::filesystem::path& toolFolder) {
  return {toolFolder / kStubFileName,
          toolFolder.parent_path() / "share" / "pagorin-quivo" / kStubFileName};
}

std::vector<std::filesystem::path> AllStubCandidates(const std::filesystem::path& toolFolder) {
  std::vector<std::filesystem::path> out;
  for (const std::filesystem::path& place : StubCandidates(toolFolder)) {
    out.push_back(place);
    out.push_back(place.parent_path() / kStub64FileName);
  }
  return out;
}

std::optional<std::filesystem::path> RunningToolFolder() {
#ifdef _WIN32
  std::wstring buffer(32768, L'\0');
  const DWORD length =
      GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return std::nullopt;
  buffer.resize(length);
  return std::filesystem::path(buffer).parent_path();
#else
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return self.parent_path();
#endif
}

}  // namespace bookpack
