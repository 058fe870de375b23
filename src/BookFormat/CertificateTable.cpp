// The PE headers are walked only as far as the security directory entry.
#include "BookFormat/CertificateTable.h"

#include "BookFormat/BookFormat.h"

namespace book {
namespace {

uint32_t Load32(const unsigned char* p) { return static_cast<uint32_t>(LoadInt32(p)); }
uint16_t Load16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool ReadExact(TPackageSource& source, int64_t pos, int64_t fileSize, void* buffer, size_t count) {
  return pos >= 0 && pos <= fileSize && static_cast<int64_t>(count) <= fileSize - pos &&
         source.ReadAt(pos, buffer, count) == count;
}

}  // namespace

std::optional<TCertificateTable> FindCertificateTable(TPackageSource& source, int64_t fileSize) {
  unsigned char word[4];
  if (!ReadExact(source, 0x3C, fileSize, word, sizeof word)) return std::nullopt;
  const int64_t pe = Load32(word);
  // The signature "PE\0\0", the file header, and the optional header up to its directories.
  unsigned char headers[24 + 112 + 5 * 8];
  if (!ReadExact(source, pe, fileSize, headers, sizeof headers) || Load32(headers) != 0x00004550) {
    return std::nullopt;
  }
  const unsigned char* optional = headers + 24;
  const uint16_t optionalSize = Load16(headers + 20);
  const uint16_t magic = Load16(optional);
  if (magic != 0x10B && magic != 0x20B) return std::nullopt;
  // The directory count and the directories follow the fields that differ in width between
  // 32-bit and 64-bit images; the security directory is the fifth.
  const size_t directories = magic == 0x10B ? 96 : 112;
  const size_t security = directories + size_t{4} * 8;
  if (Load32(optional + directories - 4) < 5 || security + 8 > optionalSize) return std::nullopt;
  const int64_t offset = Load32(optional + security);
  const int64_t size = Load32(optional + security + 4);
  if (offset == 0 || size == 0 || offset > fileSize || size > fileSize - offset) {
    return std::nullopt;
  }
  return TCertificateTable{offset, size};
}

}  // namespace book
