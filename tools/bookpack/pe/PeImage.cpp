// The version is found by the signature of its fixed block rather than through a walk of the
// resource directory tree, which is enough to name an executable.
#include "tools/bookpack/pe/PeImage.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BookFormat/BookFormat.h"
#include "tools/bookpack/io/FileStreams.h"

namespace bookpack {
namespace {

// Identifies a Windows executable from its headers and picks out its machine, subsystem, version
// and the positions of its checksum and certificate entry. ReadPeImage follows the chain from the
// DOS header to the PE header to the optional header, refusing at the first link that does not
// hold, and finishes with FindFileVersion. Everything is read through the package source at
// absolute positions, so the file is not loaded whole.
constexpr uint16_t kCharacteristicDll = 0x2000;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

// A short read counts as failure, so callers may use the whole buffer after true.
bool ReadExact(book::TPackageSource& source, int64_t pos, void* buffer, size_t count) {
  return pos >= 0 && source.ReadAt(pos, buffer, count) == count;
}

uint16_t Load16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Unsigned, so that the shifts in FindFileVersion do not carry a sign bit into the version
// numbers.
uint32_t Load32(const unsigned char* p) { return static_cast<uint32_t>(book::LoadInt32(p)); }

// The version resource's VS_FIXEDFILEINFO, found by its signature in the resource section;
// enough to name a launcher, and far smaller than a walk of the resource directory tree.
std::optional<std::string> FindFileVersion(book::TPackageSource& source, int64_t end) {
  // The 16 extra bytes overlap the next step, so a block that straddles two steps is still seen
  // whole in one of them.
  std::vector<unsigned char> buffer(kCopyBufferSize + 16);
  for (int64_t pos = 0; pos < end; pos += static_cast<int64_t>(kCopyBufferSize)) {
    const size_t got = source.ReadAt(
        pos, buffer.data(),
        static_cast<size_t>(std::min<int64_t>(end - pos, static_cast<int64_t>(buffer.size()))));
    // Scans from the file's first byte in steps of four, and the first match wins. The second
    // word, structure version 1.0, makes a chance match on the signature less likely.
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
  // The DOS header keeps the PE header's position at 0x3C. In a file under 64 bytes dos is
  // zero-filled there, and the test of got below refuses it.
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
  // 96 bytes is the fixed part of the 32-bit form. At most 240 are read, enough for the 64-bit
  // form with 16 directories; what a shorter header lacks stays zero.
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
  // The directories start later in the 64-bit form (0x20B), and their count is the word just
  // before them. Subsystem and checksum have the same offsets in both forms.
  const size_t directories = magic == 0x10B ? 96 : 112;
  const uint32_t directoryCount = Load32(&header[directories - 4]);
  const size_t security = directories + size_t{4} * 8;  // the fifth directory entry
  // Both the count and the header's size must cover the entry: it ends at 136 in the 32-bit form
  // and 152 in the 64-bit one. Otherwise the certificate fields keep their defaults.
  if (directoryCount > 4 && security + 8 <= optionalSize) {
    image.securityEntryOffset = optional + static_cast<int64_t>(security);
    image.certificateOffset = Load32(&header[security]);
    image.certificateSize = Load32(&header[security + 4]);
  }
  // Not finding a version is no refusal; the field just stays empty. The search stops at imageEnd,
  // so a version block in data after it is not taken for this image's.
  image.version = FindFileVersion(source, std::min(size, imageEnd));
  return image;
}

}  // namespace bookpack
