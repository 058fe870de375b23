// A launcher is told by what it is (a windowed program for x86 Windows without a book) and
// recognised by a hash that ignores what signing rewrites.
#include "tools/bookpack/stub/LauncherStub.h"

#include <algorithm>
#include <vector>

#include "tools/bookpack/book/BookHash.h"
#include "tools/bookpack/io/FileStreams.h"

namespace bookpack {
namespace {

constexpr uint16_t kSubsystemWindowsGui = 2;

}  // namespace

std::optional<std::vector<unsigned char>> ReadLauncherPart(book::TPackageSource& source,
                                                           int64_t end) {
  if (end < 0 || end > kMaxLauncherSize) return std::nullopt;
  std::vector<unsigned char> part(static_cast<size_t>(end));
  if (source.ReadAt(0, part.data(), part.size()) != part.size()) return std::nullopt;
  return part;
}

std::string LauncherDescription(const PeImage& image) {
  return MachineName(image.machine) + " launcher" + (image.version ? " " + *image.version : "");
}

std::string LauncherProblem(book::TPackageSource& source, const PeImage* image,
                            const std::string& why) {
  if (!image) return why;
  if (image->machine != kMachineI386 && image->machine != kMachineAmd64) {
    return "is a Windows executable for " + MachineName(image->machine) +
           ", not for 32-bit or 64-bit x86 Windows like the launcher";
  }
  if (image->dll) return "is a DLL, not the launcher executable";
  if (image->subsystem != kSubsystemWindowsGui) {
    return "is not a windowed Windows program like the launcher (a console program, say)";
  }
  book::TPackageReader reader(source);
  if (reader.FindTrailer()) {
    return "already carries a book; give the bare launcher.exe, not a book made from it";
  }
  return {};
}

std::string LauncherFingerprint(book::TPackageSource& source, const PeImage& image,
                                int64_t length) {
  BookHasher hasher;
  hasher.BeginEntry("launcher", 0);
  std::vector<unsigned char> buffer(kCopyBufferSize);
  for (int64_t pos = 0; pos < length;) {
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(length - pos, static_cast<int64_t>(buffer.size())));
    const size_t got = source.ReadAt(pos, buffer.data(), want);
    if (got == 0) break;
    for (const auto& [start, count] :
         {std::pair<int64_t, int64_t>{image.checksumOffset, 4},
          {image.securityEntryOffset, image.securityEntryOffset ? 8 : 0}}) {
      for (int64_t i = std::max(start, pos);
           i < std::min(start + count, pos + static_cast<int64_t>(got)); ++i) {
        buffer[static_cast<size_t>(i - pos)] = 0;
      }
    }
    hasher.Update({buffer.data(), got});
    pos += static_cast<int64_t>(got);
  }
  return hasher.EndEntry();
}

}  // namespace bookpack
