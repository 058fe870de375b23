// Icon files (.ico) for tests, laid out here byte by byte: bitmap images of one known colour
// per pixel row, so that a test can compare what the system draws with what was given, and
// PNG images as far as their header.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

using IconBytes = std::vector<unsigned char>;

inline void AppendLe16(IconBytes& b, uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void AppendLe32(IconBytes& b, uint32_t v) {
  AppendLe16(b, v & 0xFFFF);
  AppendLe16(b, v >> 16);
}

// The colour (0xAARRGGBB, opaque) of a row of a bitmap icon image made by BitmapIconImage:
// the rows differ, so an image drawn upside down or from another image is told apart.
inline uint32_t IconRowColour(uint32_t seed, uint32_t row) {
  return 0xFF000000u | ((seed * 0x9E3779B1u + row * 0x01030507u) & 0x00FFFFFFu);
}

// BITMAPINFOHEADER (height counting both masks), 32-bit pixels stored bottom row first, and
// an all-clear transparency mask.
inline IconBytes BitmapIconImage(uint32_t size, uint32_t seed) {
  IconBytes out;
  for (uint32_t v : {40u, size, size * 2, 0x00200001u, 0u, 0u, 0u, 0u, 0u, 0u}) AppendLe32(out, v);
  for (uint32_t stored = 0; stored < size; ++stored) {
    const uint32_t row = size - 1 - stored;
    for (uint32_t x = 0; x < size; ++x) AppendLe32(out, IconRowColour(seed, row));
  }
  out.resize(out.size() + (size + 31) / 32 * 4 * size, 0);
  return out;
}

// A PNG image's signature and header chunk (RGBA, 8 bits per channel), no pixel data.
inline IconBytes PngIconHeader(uint32_t size) {
  IconBytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {size, size}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<unsigned char>(v >> shift));
  }
  for (unsigned char c : {8, 6, 0, 0, 0, 0, 0, 0, 0}) out.push_back(c);  // depth, RGBA, ..., CRC
  return out;
}

struct IconFileImage {
  uint32_t size;  // width and height
  IconBytes data;
};

// The header, one directory entry per image (32 bits per pixel), then the images.
inline IconBytes IconFileOf(const std::vector<IconFileImage>& images) {
  IconBytes out;
  AppendLe16(out, 0);
  AppendLe16(out, 1);
  AppendLe16(out, static_cast<uint32_t>(images.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (const IconFileImage& i : images) {
    out.push_back(static_cast<unsigned char>(i.size % 256));
    out.push_back(static_cast<unsigned char>(i.size % 256));
    out.push_back(0);
    out.push_back(0);
    AppendLe16(out, 1);
    AppendLe16(out, 32);
    AppendLe32(out, static_cast<uint32_t>(i.data.size()));
    AppendLe32(out, offset);
    offset += static_cast<uint32_t>(i.data.size());
  }
  for (const IconFileImage& i : images) out.insert(out.end(), i.data.begin(), i.data.end());
  return out;
}

}  // namespace testsupport
