// Small 32-bit Windows executables laid out by hand, with their resource section last as the
// launcher is linked, and resource sections of hostile shapes to put into them: what the
// tests of the stub's readers and the fuzzers' seeds are made of.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport {

using StubBytes = std::vector<unsigned char>;

// Where BareStubImage puts its parts.
inline constexpr size_t kStubPe = 0x80;
inline constexpr size_t kStubOptional = kStubPe + 24;
inline constexpr size_t kStubSections = kStubOptional + 224;
inline constexpr uint32_t kStubFileAlignment = 0x200;
inline constexpr uint32_t kStubSectionAlignment = 0x1000;
inline constexpr uint32_t kStubResourceRva = 0x2000;  // with the resources last
inline constexpr uint32_t kStubResourceRaw = 0x400;

inline void StorePe16(StubBytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}
inline void StorePe32(StubBytes& b, size_t at, uint32_t v) {
  StorePe16(b, at, v & 0xFFFF);
  StorePe16(b, at + 2, v >> 16);
}

// A 32-bit GUI executable with a code section and an empty resource section, in the order
// given (the resources last unless resourcesFirst).
inline StubBytes BareStubImage(bool resourcesFirst = false) {
  StubBytes image(0x600, 0);
  image[0] = 'M', image[1] = 'Z';
  StorePe32(image, 0x3C, kStubPe);
  image[kStubPe] = 'P', image[kStubPe + 1] = 'E';
  StorePe16(image, kStubPe + 4, 0x014C);
  StorePe16(image, kStubPe + 6, 2);
  StorePe16(image, kStubPe + 20, 224);
  StorePe16(image, kStubPe + 22, 0x0102);
  StorePe16(image, kStubOptional, 0x10B);
  // initialised data: the resource section and the header page
  StorePe32(image, kStubOptional + 8, 0x400);
  StorePe32(image, kStubOptional + 32, kStubSectionAlignment);
  StorePe32(image, kStubOptional + 36, kStubFileAlignment);
  StorePe32(image, kStubOptional + 56, 0x3000);
  StorePe32(image, kStubOptional + 60, 0x200);
  StorePe16(image, kStubOptional + 68, 2);
  StorePe32(image, kStubOptional + 92, 16);
  struct Placed {
    const char* name;
    uint32_t rva, raw, characteristics;
  };
  const Placed code{".text", resourcesFirst ? 0x2000u : 0x1000u, resourcesFirst ? 0x400u : 0x200u,
                    0x60000020};
  const Placed resources{".rsrc", resourcesFirst ? 0x1000u : 0x2000u,
                         resourcesFirst ? 0x200u : 0x400u, 0x40000040};
  for (size_t i = 0; i < 2; ++i) {
    const Placed& s = (i == 0) == resourcesFirst ? resources : code;
    const size_t h = kStubSections + i * 40;
    std::copy(s.name, s.name + std::strlen(s.name), image.begin() + static_cast<std::ptrdiff_t>(h));
    StorePe32(image, h + 8, 0x200);
    StorePe32(image, h + 12, s.rva);
    StorePe32(image, h + 16, 0x200);
    StorePe32(image, h + 20, s.raw);
    StorePe32(image, h + 36, s.characteristics);
  }
  for (size_t i = 0; i < 0x200; ++i) image[code.raw + i] = static_cast<unsigned char>(0xC3 ^ i);
  StorePe32(image, kStubOptional + 96 + 16, resources.rva);  // resource directory: an empty one
  StorePe32(image, kStubOptional + 96 + 20, 16);
  return image;
}

// BareStubImage with these bytes as its resource section (at kStubResourceRva), the headers
// describing it as a linker would.
inline StubBytes StubWithResourceSection(const StubBytes& section) {
  StubBytes image = BareStubImage();
  const auto raw = static_cast<uint32_t>((section.size() + kStubFileAlignment - 1) /
                                         kStubFileAlignment * kStubFileAlignment);
  image.resize(kStubResourceRaw);
  image.insert(image.end(), section.begin(), section.end());
  image.resize(size_t{kStubResourceRaw} + raw, 0);
  const size_t header = kStubSections + 40;
  const auto size = static_cast<uint32_t>(section.size());
  StorePe32(image, header + 8, size);
  StorePe32(image, header + 16, raw);
  StorePe32(image, kStubOptional + 8, 0x200 + raw);
  StorePe32(image, kStubOptional + 56,
            (kStubResourceRva + size + kStubSectionAlignment - 1) / kStubSectionAlignment *
                kStubSectionAlignment);
  StorePe32(image, kStubOptional + 96 + 20, size);
  return image;
}

// Appends a resource directory of these (name or id field, target field) entries, all
// counted as numbered ones.
inline void AppendResourceDirectory(StubBytes& out,
                                    const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
  const size_t at = out.size();
  out.resize(at + 16 + entries.size() * 8, 0);
  StorePe16(out, at + 14, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    StorePe32(out, at + 16 + i * 8, entries[i].first);
    StorePe32(out, at + 20 + i * 8, entries[i].second);
  }
}

// The shape that made list and verify multiply one resource: one icon type whose `names`
// entries all point at one language directory, whose `languages` entries all point at one
// data entry, of one block of dataSize bytes. One name and one language is a sound section.
inline StubBytes SharedResourceTree(size_t names, size_t languages, size_t dataSize) {
  constexpr uint32_t kSubdirectory = 0x80000000u;
  const auto nameDir = uint32_t{16 + 8};
  const auto languageDir = static_cast<uint32_t>(nameDir + 16 + 8 * names);
  const auto dataEntry = static_cast<uint32_t>(languageDir + 16 + 8 * languages);
  const uint32_t data = (dataEntry + 16 + 7) / 8 * 8;
  StubBytes out;
  AppendResourceDirectory(out, {{3, kSubdirectory | nameDir}});
  std::vector<std::pair<uint32_t, uint32_t>> entries;
  for (size_t i = 0; i < names; ++i)
    entries.emplace_back(static_cast<uint32_t>(i + 1), kSubdirectory | languageDir);
  AppendResourceDirectory(out, entries);
  entries.clear();
  for (size_t i = 0; i < languages; ++i)
    entries.emplace_back(static_cast<uint32_t>(0x0409 + i), dataEntry);
  AppendResourceDirectory(out, entries);
  out.resize(data + dataSize, 0);
  StorePe32(out, dataEntry, kStubResourceRva + data);
  StorePe32(out, dataEntry + 4, static_cast<uint32_t>(dataSize));
  for (size_t i = 0; i < dataSize; ++i) out[data + i] = static_cast<unsigned char>(i * 7);
  return out;
}

}  // namespace testsupport
