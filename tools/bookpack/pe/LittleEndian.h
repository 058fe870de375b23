// The little-endian fields of the Windows formats bookpack reads and writes (icon files, PE
// headers, version resources): read at a position, overwritten at a position, or appended.
// Callers check the bounds first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bookpack {

inline uint32_t Get16(std::span<const unsigned char> b, size_t at) {
  return b[at] | (uint32_t{b[at + 1]} << 8);
}
inline uint32_t Get32(std::span<const unsigned char> b, size_t at) {
  return Get16(b, at) | (Get16(b, at + 2) << 16);
}
inline void Set16(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}
inline void Set32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  Set16(b, at, v & 0xFFFF);
  Set16(b, at + 2, v >> 16);
}
inline void Put16(std::vector<unsigned char>& b, uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void Put32(std::vector<unsigned char>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace bookpack
