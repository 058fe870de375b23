// An icon file is a six-byte header, one 16-byte directory entry per image, and the images:
// each a PNG file or a bitmap (BITMAPINFOHEADER, palette, colour mask, then the 1-bit
// transparency mask, the height counting both masks).
#include "tools/bookpack/pe/IconFile.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>

#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TextConversion.h"
#include "tools/bookpack/pe/LittleEndian.h"

namespace bookpack {
namespace {

// Turns the bytes of an icon file into a list of images, and builds or reads back the group
// resource that lists such images. ParseIconFile runs its checks in an order the later steps rely
// on: ImageCount proves header and directory are present, ImagesApart proves every listed range
// lies in the file, and then ReadImage indexes and slices without bounds checks of its own. Each
// step reports failure by its return value and leaves the reason in why, worded to follow "the
// icon file", until ReadIconFile turns it into a Refusal.
constexpr size_t kHeaderSize = 6;
constexpr size_t kEntrySize = 16;
// Two bytes shorter than a file entry: the 4-byte file offset at the end gives way to a 2-byte
// resource id.
constexpr size_t kGroupEntrySize = 14;
constexpr size_t kBitmapHeaderSize = 40;
constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P',  'N',  'G',
                                                        0x0D, 0x0A, 0x1A, 0x0A};

// PNG stores its numbers high byte first, unlike the directory and bitmap fields read with Get32.
// The caller must have checked that at + 3 is inside b.
uint32_t GetBig32(std::span<const unsigned char> b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

// A PNG image: the signature, then the IHDR chunk with its size and colour format.
// "listed" is the size the file's directory gives the image, which the refusals set beside
// the size the image really has.
bool ReadPng(std::span<const unsigned char> data, const std::string& listed, IconImage& image,
             std::string& why) {
  // The 25 bytes are the whole IHDR chunk: length 4, type 4, data 13, checksum 4. With the
  // signature that makes 33, so the fixed positions up to 25 read below are in range. The checksum
  // itself is not compared.
  if (data.size() < 8 + 25 || GetBig32(data, 8) != 13 || data[12] != 'I' || data[13] != 'H' ||
      data[14] != 'D' || data[15] != 'R') {
    why = "its PNG data has no image header (IHDR)";
    return false;
  }
  image.width = GetBig32(data, 16);
  image.height = GetBig32(data, 20);
  const unsigned depth = data[24];
  const unsigned colourType = data[25];
  // Samples per pixel by PNG colour type: 2 is RGB, 4 grey with alpha, 6 RGB with alpha; grey and
  // palette images have one. A depth of 8 with colour type 6 thus gives a bitCount of 8 * 4 = 32.
  const unsigned channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
  if (image.width == 0 || image.height == 0 || image.width > 256 || image.height > 256) {
    why = "the directory says " + listed + ", the PNG is " + std::to_string(image.width) + "x" +
          std::to_string(image.height) + "; an icon image is 1 to 256 pixels wide and high";
    return false;
  }
  image.bitCount = static_cast<uint16_t>(depth * channels);
  image.png = true;
  return true;
}

// Reached for any data without a PNG signature, so its first refusal has to speak of both formats.
// It fills image only after every check has passed, and leaves png at false.
bool ReadBitmap(std::span<const unsigned char> data, const std::string& listed, IconImage& image,
                std::string& why) {
  // The size test comes first because Get32 does not check bounds. A header longer than 40 bytes
  // is accepted, and its stated length counts towards the bytes needed below.
  if (data.size() < kBitmapHeaderSize || Get32(data, 0) < kBitmapHeaderSize) {
    why = "holds neither a PNG image (bad PNG signature) nor a bitmap header";
    return false;
  }
  const uint32_t headerSize = Get32(data, 0);
  const auto width = static_cast<int32_t>(Get32(data, 4));
  // Signed, so that a negative height (a top-down bitmap) is seen as such and refused rather than
  // read as a huge number.
  const auto height = static_cast<int32_t>(Get32(data, 8));  // both masks
  const uint32_t planes = Get16(data, 12);
  const uint32_t bits = Get16(data, 14);
  const uint32_t compression = Get32(data, 16);
  const uint32_t paletteUsed = Get32(data, 32);
  // A 256-pixel image has a stored height of 512, hence the doubled limit, and an odd height could
  // not be split into two masks of equal rows.
  if (width <= 0 || width > 256 || height <= 0 || height > 512 || height % 2 != 0) {
    why = "the directory says " + listed + ", the bitmap is " + std::to_string(width) + "x" +
          std::to_string(height / 2) + " (" + std::to_string(height) +
          " rows with both masks); an icon image is 1 to 256 pixels wide and high";
    return false;
  }
  if (planes != 1 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
      compression != 0) {
    why = "its bitmap has " + std::to_string(planes) + " planes, " + std::to_string(bits) +
          " bits per pixel and compression " + std::to_string(compression) +
          "; an icon bitmap is one plane of 1, 4, 8, 16, 24 or 32 bits, uncompressed";
    return false;
  }
  // Half the stored height is the height of the picture: 64 stored rows make a 32-pixel image.
  const uint64_t rows = static_cast<uint64_t>(height) / 2;
  // Palette entries take 4 bytes each. A count of zero means the full palette for the depth, 16
  // entries at 4 bits; above 8 bits no palette is counted. The sum is 64-bit because paletteUsed
  // comes straight from the file and could overflow 32 bits when multiplied.
  const uint64_t palette = bits <= 8 ? uint64_t{paletteUsed ? paletteUsed : (1u << bits)} * 4 : 0;
  // Rows of both masks are padded to a multiple of 4 bytes. For 32x32 at 4 bits a colour row is
  // 128 bits or 16 bytes, 512 in all, and a transparency row is 4 bytes, 128 in all; with the
  // 40-byte header and 64 bytes of palette that needs 744.
  const uint64_t colourMask = (uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4 * rows;
  const uint64_t transparencyMask = (uint64_t{static_cast<uint32_t>(width)} + 31) / 32 * 4 * rows;
  const uint64_t needed = headerSize + palette + colourMask + transparencyMask;
  // Surplus bytes after the masks are allowed and stay part of the stored image.
  if (data.size() < needed) {
    why = "its bitmap needs " + std::to_string(needed) + " bytes for its pixels and masks, and " +
          std::to_string(data.size()) + " are given";
    return false;
  }
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(rows);
  image.bitCount = static_cast<uint16_t>(bits);
  return true;
}

// Messages count images from 1, while the code's indexes start at 0.
std::string Which(size_t index, size_t count) {
  return "image " + std::to_string(index + 1) + " of " + std::to_string(count);
}

// The header names an icon file; what else it names (a cursor, or a picture a publisher most
// often gives instead of an icon) goes into the refusal.
bool IsIconHeader(std::span<const unsigned char> file, std::string& why) {
  // The first word is zero in icon and cursor files alike; the second tells them apart, 1 for an
  // icon and 2 for a cursor. ImageCount has already made sure that these bytes exist.
  if (Get16(file, 0) == 0 && Get16(file, 2) == 1) return true;
  why = Get16(file, 0) == 0 && Get16(file, 2) == 2
            ? "is a cursor file, not an icon file"
            : "is not an icon file (its header is not that of a .ico)";
  // A view with an explicit length, since the file's bytes have no terminating zero; it may be as
  // short as the six bytes of the header.
  const std::string_view start(reinterpret_cast<const char*>(file.data()),
                               std::min<size_t>(file.size(), 8));
  const char* picture = start.starts_with("\x89PNG")        ? "a PNG picture"
                        : start.starts_with("BM")           ? "a bitmap picture (.bmp)"
                        : start.starts_with("GIF8")         ? "a GIF picture"
                        : start.starts_with("\xFF\xD8\xFF") ? "a JPEG picture"
                                                            : nullptr;
  // A recognised picture replaces the general reason set above, as it tells the publisher what to
  // do instead.
  if (picture) {
    why = "is " + std::string(picture) +
          ", not an icon file: an icon file (.ico) holds its images behind a directory of "
          "their sizes; save the picture as an .ico";
  }
  return false;
}

// The number of images the directory lists, when the file is an icon file within the bounds
// and long enough for its directory.
std::optional<size_t> ImageCount(std::span<const unsigned char> file, std::string& why) {
  if (file.size() < kHeaderSize) {
    why = file.empty() ? "is empty"
                       : "is cut short: " + std::to_string(file.size()) +
                             " bytes, and an icon file's header alone takes 6";
    return std::nullopt;
  }
  // Comes before the size and count limits, so that a large picture is named as a picture and not
  // refused for its size.
  if (!IsIconHeader(file, why)) return std::nullopt;
  const size_t count = Get16(file, 4);
  if (count == 0) {
    why = "holds no images (its directory lists zero)";
    return std::nullopt;
  }
  if (file.size() > kMaxIconFileSize) {
    why = "is " + std::to_string(file.size()) + " bytes; an icon file holds at most " +
          std::to_string(kMaxIconFileSize) + " (16 MiB)";
    return std::nullopt;
  }
  if (count > kMaxIconImages) {
    why = "lists " + std::to_string(count) + " images; an icon file holds at most " +
          std::to_string(kMaxIconImages);
    return std::nullopt;
  }
  // With count at most 256 this is at most 6 + 256 * 16 = 4102, so the sum cannot overflow.
  const size_t directoryEnd = kHeaderSize + count * kEntrySize;
  if (file.size() < directoryEnd) {
    why = "is cut short: its directory lists " + std::to_string(count) + " images, which takes " +
          std::to_string(directoryEnd) + " bytes, and the file has " + std::to_string(file.size());
    return std::nullopt;
  }
  return count;
}

// Every image inside the file and no two sharing bytes, checked before any is copied: one
// image listed 65 times would otherwise be copied 65 times into the stub.
bool ImagesApart(std::span<const unsigned char> file, size_t count, std::string& why) {
  struct Place {
    uint64_t offset, size;
    size_t index;
  };
  const size_t directoryEnd = kHeaderSize + count * kEntrySize;
  std::vector<Place> places;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = kHeaderSize + i * kEntrySize;
    // Widened to 64 bits so that offset + size, both taken from the file, cannot wrap around in
    // the message or in the overlap test.
    const uint64_t size = Get32(file, entry + 8);
    const uint64_t offset = Get32(file, entry + 12);
    // The order matters: offset > file.size() is ruled out before the subtraction, which would
    // otherwise wrap to a huge unsigned number and let the size through.
    if (size == 0 || offset < directoryEnd || offset > file.size() || size > file.size() - offset) {
      why = Which(i, count) + " lies at bytes " + std::to_string(offset) + " to " +
            std::to_string(offset + size) + ", outside the file's " + std::to_string(file.size()) +
            " bytes after its directory";
      return false;
    }
    places.push_back({offset, size, i});
  }
  // Sorted by offset, comparing neighbours is enough: if each image ends before the next begins,
  // no two can overlap. The index breaks ties, so entries with the same offset come in directory
  // order.
  std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
    return std::tie(a.offset, a.index) < std::tie(b.offset, b.index);
  });
  for (size_t k = 1; k < places.size(); ++k) {
    const Place& before = places[k - 1];
    // Touching is allowed: an image at 22 of 744 bytes ends at 766, so the next may start at 766
    // but not at 765.
    if (places[k].offset < before.offset + before.size) {
      why = Which(std::min(before.index, places[k].index), count) + " and image " +
            std::to_string(std::max(before.index, places[k].index) + 1) +
            " share the bytes at offset " + std::to_string(places[k].offset) +
            "; each image of an icon file has bytes of its own";
      return false;
    }
  }
  return true;
}

// Image i of the directory, its PNG or bitmap read and matched with the size listed for it.
std::optional<IconImage> ReadImage(std::span<const unsigned char> file, size_t i, size_t count,
                                   std::string& why) {
  const size_t entry = kHeaderSize + i * kEntrySize;
  const uint32_t size = Get32(file, entry + 8);
  const uint32_t offset = Get32(file, entry + 12);
  const std::string which = Which(i, count);
  // Within bounds because ImagesApart has accepted this entry; subspan does no check itself.
  const std::span<const unsigned char> data = file.subspan(offset, size);
  // The directory has one byte for each dimension, so 256 is written as 0.
  const uint32_t listedWidth = file[entry] ? file[entry] : 256;
  const uint32_t listedHeight = file[entry + 1] ? file[entry + 1] : 256;
  const std::string listed = std::to_string(listedWidth) + "x" + std::to_string(listedHeight);
  IconImage image;
  std::string problem;
  const bool png = data.size() >= kPngSignature.size() &&
                   std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin());
  // Catches a PNG with a damaged signature, for example one whose first byte or line-end bytes
  // were altered in a text transfer. Without this it would go to ReadBitmap and be refused as a
  // bad bitmap.
  const bool pngLike = data.size() >= 4 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G';
  if (pngLike && !png) {
    why = which + " has a bad PNG signature";
    return std::nullopt;
  }
  if (!(png ? ReadPng(data, listed, image, problem) : ReadBitmap(data, listed, image, problem))) {
    why = which + ": " + problem;
    return std::nullopt;
  }
  // The image's own header gives the real size; the directory must agree with it exactly.
  if (listedWidth != image.width || listedHeight != image.height) {
    why = which + ": the directory says " + listed + ", the " + (png ? "PNG" : "bitmap") + " is " +
          std::to_string(image.width) + "x" + std::to_string(image.height);
    return std::nullopt;
  }
  image.colorCount = file[entry + 2];
  // A copy, so the result does not depend on the file's buffer staying alive.
  image.data.assign(data.begin(), data.end());
  return image;
}

}  // namespace

// All or nothing: the first image that fails discards those already read, and why describes that
// one.
std::optional<std::vector<IconImage>> ParseIconFile(std::span<const unsigned char> file,
                                                    std::string& why) {
  const auto count = ImageCount(file, why);
  if (!count || !ImagesApart(file, *count, why)) return std::nullopt;
  std::vector<IconImage> images;
  for (size_t i = 0; i < *count; ++i) {
    auto image = ReadImage(file, i, *count, why);
    if (!image) return std::nullopt;
    images.push_back(std::move(*image));
  }
  return images;
}

std::vector<IconImage> ReadIconFile(const std::filesystem::path& path) {
  const Bytes file = ReadWholeFile(path, kMaxIconFileSize);
  std::string why;
  auto images = ParseIconFile(file, why);
  if (!images) throw Refusal(Shown(path) + ": the icon file " + why + "; nothing was written");
  return std::move(*images);
}

// Writes the six-byte header, then 14 bytes per image in list order. The image at index i is given
// id firstId + i, so the image data must be stored under those same ids, and firstId must leave
// room for them in 16 bits.
Bytes GroupIconResource(const std::vector<IconImage>& images, uint16_t firstId) {
  Bytes out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(images.size()));
  uint16_t id = firstId;
  for (const IconImage& image : images) {
    // The inverse of the reading rule: 256 does not fit a byte and is written as 0.
    out.push_back(static_cast<unsigned char>(image.width >= 256 ? 0 : image.width));
    out.push_back(static_cast<unsigned char>(image.height >= 256 ? 0 : image.height));
    out.push_back(image.colorCount);
    out.push_back(0);
    // The plane count, written as 1 for PNG images too.
    Put16(out, 1);
    Put16(out, image.bitCount);
    Put32(out, static_cast<uint32_t>(image.data.size()));
    Put16(out, id++);
  }
  return out;
}

// Reads the layout that GroupIconResource writes. A count of zero gives an empty list, not
// nullopt, and bytes after the last entry are ignored.
std::optional<std::vector<GroupIconEntry>> ParseGroupIcon(const Bytes& resource) {
  if (resource.size() < kHeaderSize || Get16(resource, 2) != 1) return std::nullopt;
  const size_t count = Get16(resource, 4);
  if (resource.size() < kHeaderSize + count * kGroupEntrySize) return std::nullopt;
  std::vector<GroupIconEntry> out;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kHeaderSize + i * kGroupEntrySize;
    // Bit count and id lie at 6 and 12 in the entry; the palette size, planes and data size
    // between them are skipped.
    out.push_back({resource[at] ? resource[at] : 256u, resource[at + 1] ? resource[at + 1] : 256u,
                   static_cast<uint16_t>(Get16(resource, at + 6)),
                   static_cast<uint16_t>(Get16(resource, at + 12))});
  }
  return out;
}

}  // namespace bookpack
