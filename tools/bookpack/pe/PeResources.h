// The resources of a Windows executable as a flat list, read from its resource section and
// written back as a new one. Only the last section of a file can be rewritten here, so that
// no code, data or relocation ever moves; the launcher is linked that way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bookpack {

using Bytes = std::vector<unsigned char>;

inline constexpr uint32_t kResourceIcon = 3;
inline constexpr uint32_t kResourceGroupIcon = 14;
inline constexpr uint32_t kResourceVersion = 16;

// What a resource section may hold. The launcher has a dozen resources; the bounds keep the
// work and memory of reading or rewriting any stub linear in its size, whatever it claims.
inline constexpr size_t kMaxResources = 4096;
inline constexpr size_t kMaxDirectoryEntries = 16384;   // in all the directories together
inline constexpr size_t kMaxResourceNameLength = 1024;  // UTF-16 units
inline constexpr uint64_t kMaxResourceSection = uint64_t{64} << 20;

// A resource type or name: a number, or a string (UTF-16, as stored) when text is not empty.
struct ResourceName {
  uint32_t id = 0;
  std::u16string text;
  auto operator<=>(const ResourceName&) const = default;
};

struct Resource {
  ResourceName type;
  ResourceName name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  Bytes data;
};

// The headers of a PE file needed to find and replace its resource section.
struct PeLayout {
  size_t optionalHeader = 0;  // file offset of the optional header
  size_t sectionTable = 0;
  uint16_t sectionCount = 0;
  size_t directories = 0;  // file offset of the data directory array
  uint32_t directoryCount = 0;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
};

// nullopt with why set when the bytes are not a PE image this code understands.
std::optional<PeLayout> ReadPeLayout(const Bytes& image, std::string& why);

// Every resource of the image, in the directory's order; nullopt with why set when the
// resource directory is damaged or breaks a bound above: an entry reached twice (a directory
// or data entry that two entries point at), data that two resources share, more entries,
// resources or name characters than the bounds. An image without resources gives an empty
// list.
std::optional<std::vector<Resource>> ReadResources(const Bytes& image, std::string& why);

// The image with its resource section replaced by one holding exactly these resources; the
// headers that describe the section (its sizes, the image size, the initialised data size,
// the resource directory entry and the checksum) follow. nullopt with why set when the
// resource section is not the last part of the file.
std::optional<Bytes> ReplaceResources(const Bytes& image, std::vector<Resource> resources,
                                      std::string& why);

// The checksum the image loader and signing tools compute: 16-bit words summed with their
// carries, the checksum field itself counted as zero, plus the file's length.
uint32_t PeChecksum(const Bytes& image, size_t checksumOffset);

}  // namespace bookpack
