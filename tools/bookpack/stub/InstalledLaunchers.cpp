// A stub that cannot be read, or is no Windows executable, is not one to compare with.
#include "tools/bookpack/stub/InstalledLaunchers.h"

#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/pe/PeImage.h"
#include "tools/bookpack/stub/LauncherStub.h"
#include "tools/bookpack/stub/StubLocation.h"

namespace bookpack {

std::vector<InstalledLauncher> FindInstalledLaunchers(
    const std::vector<std::filesystem::path>& stubFolders,
    std::vector<std::filesystem::path>* lookedAt) {
  std::vector<InstalledLauncher> found;
  for (const std::filesystem::path& candidate : AllStubCandidates(stubFolders)) {
    if (lookedAt) lookedAt->push_back(candidate);
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error)) continue;
    try {
      FileSource source(candidate);
      std::string why;
      const auto image = ReadPeImage(source, why, source.Size());
      if (!image) continue;
      found.push_back({candidate, LauncherDescription(*image),
                       LauncherFingerprint(source, *image, source.Size()), source.Size()});
    } catch (const Refusal&) {
      // An installed stub that cannot be read is simply not one to compare with.
    }
  }
  return found;
}

}  // namespace bookpack
