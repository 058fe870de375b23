// The PE fields are read by offset from the published layout rather than through the
// Windows headers, so that the Linux tool reads them the same way as the Windows one.
#include "tools/bookpack/stub/LauncherStub.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "BookFormat/BookFormat.h"
#include "BookFormat/CertificateTable.h"
#include "tools/bookpack/book/BookHash.h"
#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/stub/StubLocation.h"

namespace bookpack {
namespace {

constexpr uint16_t kSubsystemWindowsGui = 2;
constexpr uint16_t kCharacteristicDll = 0x2000;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

bool ReadExact(book::TPackageSource& source, int64_t pos, void* buffer, size_t count) {
  return pos >= 0 && source.ReadAt(pos, buffer, count) == count;
}

uint16_t Load16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Load32(const unsigned char* p) { return static_cast<uint32_t>(book::LoadInt32(p)); }

// The version resource's VS_FIXEDFILEINFO, found by its signature in the resource section;
// enough to name a launcher, and far smaller than a walk of the resource directory tree.
std::optional<std::string> FindFileVersion(book::TPackageSource& source, int64_t end) {
  std::vector<unsigned char> buffer(kCopyBufferSize + 16);
  for (int64_t pos = 0; pos < end; pos += static_cast<int64_t>(kCopyBufferSize)) {
    const size_t got = source.ReadAt(
        pos, buffer.data(),
        static_cast<size_t>(std::min<int64_t>(end - pos, static_cast<int64_t>(buffer.size()))));
    for (size_t i = 0; i + 16 <= got; i += 4) {
      if (Load32(&buffer[i]) == kFixedFileInfoSignature && Load32(&buffer[i + 4]) == 0x00010000) {
        const uint32_t high = Load32(&buffer[i + 8]);
        const uint32_t low = Load32(&buffer[i + 12]);
        return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
               std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::string MachineName(uint16_t machine) {
  if (machine == kMachineI386) return "32-bit";
  if (machine == kMachineAmd64) return "64-bit";
  char text[16];
  (void)std::snprintf(text, sizeof text, "0x%04X", machine);
  return std::string("machine ") + text;
}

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

std::optional<PeImage> ReadPeImage(book::TPackageSource& source, std::string& why,
                                   int64_t imageEnd) {
  const int64_t size = source.Size();
  unsigned char dos[64] = {};
  if (size == 0) {
    why = "is empty";
    return std::nullopt;
  }
  const size_t got = source.ReadAt(0, dos, sizeof dos);
  if (got < 2 || dos[0] != 'M' || dos[1] != 'Z') {
    why = "is not a Windows executable (it does not begin with \"MZ\")";
    return std::nullopt;
  }
  const int64_t pe = Load32(&dos[0x3C]);
  unsigned char coff[24];
  if (got < sizeof dos || !ReadExact(source, pe, coff, sizeof coff) || coff[0] != 'P' ||
      coff[1] != 'E' || coff[2] != 0 || coff[3] != 0) {
    why = "is not a Windows executable (no PE header)";
    return std::nullopt;
  }
  PeImage image;
  image.machine = Load16(&coff[4]);
  image.dll = (Load16(&coff[22]) & kCharacteristicDll) != 0;
  const int64_t optional = pe + 24;
  const uint16_t optionalSize = Load16(&coff[20]);
  unsigned char header[112 + 8 * 16] = {};
  if (optionalSize < 96 ||
      !ReadExact(source, optional, header, std::min<size_t>(optionalSize, sizeof header))) {
    why = "is not a Windows executable (its optional header is cut short)";
    return std::nullopt;
  }
  const uint16_t magic = Load16(&header[0]);
  if (magic != 0x10B && magic != 0x20B) {
    why = "is not a Windows executable (unknown optional header)";
    return std::nullopt;
  }
  image.subsystem = Load16(&header[68]);
  image.checksumOffset = optional + 64;
  const size_t directories = magic == 0x10B ? 96 : 112;
  const uint32_t directoryCount = Load32(&header[directories - 4]);
  const size_t security = directories + size_t{4} * 8;  // the fifth directory entry
  if (directoryCount > 4 && security + 8 <= optionalSize) {
    image.securityEntryOffset = optional + static_cast<int64_t>(security);
    image.certificateOffset = Load32(&header[security]);
    image.certificateSize = Load32(&header[security + 4]);
  }
  image.version = FindFileVersion(source, std::min(size, imageEnd));
  return image;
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

std::optional<Signature> FindSignature(book::TPackageSource& source) {
  // The launcher's own rule, so that the tool and the reader's launcher see the same table.
  const auto table = book::FindCertificateTable(source, source.Size());
  if (!table) return std::nullopt;
  return Signature{table->Offset, table->Size};
}

size_t CutSource::ReadAt(int64_t pos, void* buffer, size_t count) {
  if (pos < 0 || pos >= end_) return 0;
  return whole_.ReadAt(
      pos, buffer, static_cast<size_t>(std::min<int64_t>(end_ - pos, static_cast<int64_t>(count))));
}

size_t BytesSource::ReadAt(int64_t pos, void* buffer, size_t count) {
  if (pos < 0 || pos >= Size()) return 0;
  const size_t n = std::min(count, bytes_.size() - static_cast<size_t>(pos));
  std::copy_n(bytes_.begin() + pos, n, static_cast<unsigned char*>(buffer));
  return n;
}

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
