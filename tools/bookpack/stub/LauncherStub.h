// The launcher part of a book: the Windows executable in front of the package. build makes
// sure that --launcher names a launcher, and verify says which launcher a book carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BookFormat/PackageReader.h"
#include "tools/bookpack/pe/PeImage.h"

namespace bookpack {

// A launcher is a few hundred KiB: a stub, or the launcher part of a book, anywhere near this
// is no launcher to dress or to compare, and is not read into memory.
inline constexpr int64_t kMaxLauncherSize = int64_t{64} << 20;

// The first `end` bytes of source, the launcher part of a book whose package starts there;
// nullopt when end is negative or over kMaxLauncherSize, or the source is shorter.
std::optional<std::vector<unsigned char>> ReadLauncherPart(book::TPackageSource& source,
                                                           int64_t end);

// How the publisher is told which launcher this is: "32-bit launcher 1.0.0.0", without the
// version when the image carries none.
std::string LauncherDescription(const PeImage& image);

// Why this file cannot serve as the launcher stub, or empty when it can: a Windows GUI
// executable for i386 or x64, not a DLL, and without a book appended.
std::string LauncherProblem(book::TPackageSource& source, const PeImage* image,
                            const std::string& why);

// A hash of the first `length` bytes of a launcher, with the two header fields that signing
// rewrites (the checksum and the certificate table's entry) counted as zero, so that a
// signed book still matches the stub it was built from.
std::string LauncherFingerprint(book::TPackageSource& source, const PeImage& image, int64_t length);

}  // namespace bookpack
