// A publisher's icon file (.ico), checked as the format defines it before any of it is put
// into a book: a damaged icon would only show on the reader's desktop as a blank.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/bookpack/pe/PeResources.h"

namespace bookpack {

// An icon file is refused beyond these: 256 images of 256x256 pixels, no two sharing bytes,
// in 16 MiB together (a 256x256 bitmap of 32 bits takes 264 KiB, a real icon a few hundred).
inline constexpr int64_t kMaxIconFileSize = int64_t{16} << 20;
inline constexpr size_t kMaxIconImages = 256;

struct IconImage {
  uint32_t width = 0;  // in pixels, up to 256
  uint32_t height = 0;
  uint16_t bitCount = 0;   // bits per pixel, as the image data gives it
  uint8_t colorCount = 0;  // the directory's palette size (0 for 256 colours or more)
  bool png = false;
  Bytes data;  // the image as stored in the file: PNG, or a bitmap without file header
};

// The images of an icon file; nullopt with why set when the file breaks the format or the
// bounds above.
std::optional<std::vector<IconImage>> ParseIconFile(std::span<const unsigned char> file,
                                                    std::string& why);

// ParseIconFile on the file at path; a refusal names the path and the reason.
std::vector<IconImage> ReadIconFile(const std::filesystem::path& path);

// The group icon resource that lists images stored as icon resources firstId, firstId + 1, ...
Bytes GroupIconResource(const std::vector<IconImage>& images, uint16_t firstId);

// The images a group icon resource lists, as width, height and bit count; nullopt when the
// resource is damaged.
struct GroupIconEntry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bitCount = 0;
  uint16_t id = 0;
};
std::optional<std::vector<GroupIconEntry>> ParseGroupIcon(const Bytes& resource);

}  // namespace bookpack
