// The launcher part of a book: the Windows executable in front of the package. build makes
// sure that --launcher names a launcher, verify says which launcher a book carries, and both
// find an Authenticode signature behind the package through the PE headers read here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BookFormat/PackageReader.h"

namespace bookpack {

inline constexpr uint16_t kMachineI386 = 0x014C;
inline constexpr uint16_t kMachineAmd64 = 0x8664;

struct PeImage {
  uint16_t machine = 0;
  bool dll = false;
  uint16_t subsystem = 0;
  int64_t checksumOffset = 0;       // file offset of the optional header's CheckSum
  int64_t securityEntryOffset = 0;  // file offset of the certificate table's directory entry
  uint32_t certificateOffset = 0;   // the certificate table (the signature), 0 when unsigned
  uint32_t certificateSize = 0;
  std::optional<std::string> version;  // the version resource's file version, "1.0.0.0"
};

// The PE headers of the file at the start of source; nullopt with why set when the file
// is not a Windows executable. imageEnd bounds the search for the version resource (the
// launcher part of a book ends where its package begins).
std::optional<PeImage> ReadPeImage(book::TPackageSource& source, std::string& why,
                                   int64_t imageEnd);

// "32-bit" for i386, "64-bit" for x64, the number otherwise.
std::string MachineName(uint16_t machine);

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

// An Authenticode signature: the certificate table that signing appends behind the package.
struct Signature {
  int64_t offset = 0;  // where the certificate table begins
  int64_t size = 0;    // its length, as the PE header gives it
};
std::optional<Signature> FindSignature(book::TPackageSource& source);

// The file's first `end` bytes as a source of their own: the book in front of a signature.
class CutSource : public book::TPackageSource {
 public:
  CutSource(book::TPackageSource& whole, int64_t end) : whole_(whole), end_(end) {}
  int64_t Size() override { return end_; }
  size_t ReadAt(int64_t pos, void* buffer, size_t count) override;

 private:
  book::TPackageSource& whole_;
  int64_t end_;
};

// Bytes in memory as a source: a launcher part read whole, or a stub dressed for comparison.
class BytesSource : public book::TPackageSource {
 public:
  explicit BytesSource(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  size_t ReadAt(int64_t pos, void* buffer, size_t count) override;

 private:
  const std::vector<unsigned char>& bytes_;
};

// A launcher installed beside the tool, as build and verify look for them.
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
