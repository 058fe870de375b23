// The launchers installed with a bookpack, which verify compares a book's launcher part with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bookpack {

// A launcher installed in a stub folder.
struct InstalledLauncher {
  std::filesystem::path path;
  std::string description;  // "32-bit launcher 1.0.0.0"
  std::string fingerprint;
  int64_t size = 0;
};

// Every stub in the stub folders of an install: launcher.exe and launcher-x64.exe in each.
std::vector<InstalledLauncher> FindInstalledLaunchers(
    const std::vector<std::filesystem::path>& stubFolders,
    std::vector<std::filesystem::path>* lookedAt);

}  // namespace bookpack
