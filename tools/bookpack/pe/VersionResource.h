// The version resource (VS_VERSIONINFO) that Windows shows as a file's properties: a fixed
// block of version numbers and a table of Unicode texts. Read from a stub, changed by the
// publisher's options, and written back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/bookpack/pe/PeResources.h"

namespace bookpack {

struct VersionInfo {
  std::array<uint16_t, 4> fileVersion{};
  std::array<uint16_t, 4> productVersion{};
  std::array<uint32_t, 5> fixedRest{0x3F, 0, 0x00040004, 1,
                                    0};  // flags mask, flags, OS, type, subtype
  uint16_t language = 0x0409;
  uint16_t codePage = 1200;                                      // Unicode
  std::vector<std::pair<std::u16string, std::u16string>> texts;  // key, value, in table order

  void SetText(const std::u16string& key, const std::u16string& value);
  const std::u16string* Text(const std::u16string& key) const;
};

// nullopt with why set ("has a version resource whose ...") when the resource is damaged;
// the first string table is read. Only the first 64 KiB can belong to it (its length field
// is 16 bits), and nothing is read outside the block that holds it.
std::optional<VersionInfo> ParseVersionResource(const Bytes& resource, std::string& why);

// nullopt when a length would not fit the format's 16-bit fields (texts too long).
std::optional<Bytes> BuildVersionResource(const VersionInfo& info);

// "1.2.3" or "1.2.3.4", each part 0 to 65535; nullopt otherwise.
std::optional<std::array<uint16_t, 4>> ParseVersionNumber(const std::string& text);

}  // namespace bookpack
