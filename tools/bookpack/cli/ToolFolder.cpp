// The tool's own folder is asked of the system rather than taken from argv[0], which a
// shell may give as a bare name found on PATH.
#include "tools/bookpack/cli/ToolFolder.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <optional>

#include "tools/bookpack/stub/StubLocation.h"

namespace bookpack {
namespace {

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

}  // namespace

std::vector<std::filesystem::path> RunningToolStubFolders() {
  const auto folder = RunningToolFolder();
  return folder ? InstalledStubFolders(*folder) : std::vector<std::filesystem::path>{};
}

}  // namespace bookpack
