// Offsets follow the published PE layout; every read is bounds-checked, since a stub given
// with --launcher or the launcher part of a book may be anything.
#include "tools/bookpack/PeResources.h"

#include <algorithm>
#include <map>

#include "tools/bookpack/LittleEndian.h"

namespace bookpack {
namespace {

// In a directory entry this bit has two uses. In the first field it marks a string name rather
// than a number, in the second a subdirectory rather than a data entry. The other 31 bits are then
// an offset from the start of the section.
constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kInitialisedData = 0x00000040u;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kResourceDirectory = 2;  // index in the data directory array
constexpr int kMaxDepth = 3;              // type, name, language

// Comparing count with what is left, rather than adding it to at, keeps huge values from wrapping.
// With 100 bytes, at 90 and count 16, only 10 are left and the answer is no.
bool Fits(const Bytes& b, uint64_t at, uint64_t count) {
  return at <= b.size() && count <= b.size() - at;
}
// Rounds up to a multiple: 0x1234 with alignment 0x200 gives 0x1400. A header may hold an
// alignment of zero, which leaves the value as it is instead of dividing by zero.
uint32_t AlignUp(uint32_t value, uint32_t alignment) {
  return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

// The header's own offset is kept beside its values so that ReplaceResources can patch the two
// sizes in place.
struct Section {
  size_t header;  // file offset of the section header
  uint32_t virtualSize, virtualAddress, rawSize, rawOffset, characteristics;
};

// Reads without checks of its own: pe must come from ReadPeLayout on the same image, which has
// made sure that the whole section table is there.
std::vector<Section> Sections(const Bytes& image, const PeLayout& pe) {
  std::vector<Section> out;
  for (size_t i = 0; i < pe.sectionCount; ++i) {
    const size_t h = pe.sectionTable + i * kSectionHeaderSize;
    out.push_back({h, Get32(image, h + 8), Get32(image, h + 12), Get32(image, h + 16),
                   Get32(image, h + 20), Get32(image, h + 36)});
  }
  return out;
}

// The section holding the resource directory, when there is one.
const Section* ResourceSection(const Bytes& image, const PeLayout& pe,
                               const std::vector<Section>& sections) {
  // The array may be shorter than three entries, so its count is tested before the resource entry
  // is read.
  if (pe.directoryCount <= kResourceDirectory) return nullptr;
  const uint32_t rva = Get32(image, pe.directories + kResourceDirectory * 8);
  if (rva == 0) return nullptr;
  for (const Section& s : sections) {
    // The first comparison keeps the subtraction from wrapping. The result points into the
    // caller's vector, which must stay alive and unchanged while it is used.
    if (rva >= s.virtualAddress && rva - s.virtualAddress < std::max(s.virtualSize, s.rawSize))
      return &s;
  }
  return nullptr;
}

// Walks the tree depth first, with one Resource filled in on the way down and copied out at each
// data entry. It holds only references, so the image and the section list must outlive it.
class TreeReader {
 public:
  TreeReader(const Bytes& image, const std::vector<Section>& sections, const Section& home)
      : image_(image), sections_(sections), home_(home) {}

  // After a failure, out may still hold the resources met before the damage; ReadResources drops
  // them.
  bool Read(std::vector<Resource>& out, std::string& why) {
    Resource current;
    return Directory(0, 0, current, out, why);
  }

 private:
  bool Directory(uint32_t offset, int depth, Resource& current, std::vector<Resource>& out,
                 std::string& why) {
    const uint64_t at = uint64_t{home_.rawOffset} + offset;
    if (offset >= home_.rawSize || !Fits(image_, at, 16))
      return Fail(why, "a resource directory lies outside the section");
    // Named entries are counted at 12 and numbered ones at 14, but they stand in one run: 1 named
    // and 2 numbered make 3 entries, 24 bytes from at + 16.
    const size_t count = size_t{Get16(image_, at + 12)} + Get16(image_, at + 14);
    if (!Fits(image_, at + 16, count * 8))
      return Fail(why, "a resource directory's entries run past the section");
    for (size_t i = 0; i < count; ++i) {
      const size_t entry = at + 16 + i * 8;
      const uint32_t nameField = Get32(image_, entry);
      const uint32_t target = Get32(image_, entry + 4);
      ResourceName name;
      if (nameField & kHighBit) {
        if (!ReadName(nameField & ~kHighBit, name.text))
          return Fail(why, "a resource name lies outside the section");
      } else {
        name.id = nameField;
      }
      // Each level overwrites only its own field, so the type and name set above stay valid for
      // all the entries below them.
      if (depth == 0) current.type = name;
      if (depth == 1) current.name = name;
      if (depth == 2) current.language = static_cast<uint16_t>(name.id);
      const bool subdirectory = (target & kHighBit) != 0;
      // Levels 0 and 1 must lead to directories and level 2 to data. This also ends the recursion:
      // a directory that points back to itself fails here at the third level.
      if (subdirectory != (depth < kMaxDepth - 1))
        return Fail(why, "the resource directory is not three levels deep");
      if (subdirectory) {
        if (!Directory(target & ~kHighBit, depth + 1, current, out, why)) return false;
      } else if (!Data(target, current, out, why)) {
        return false;
      }
    }
    return true;
  }

  bool ReadName(uint32_t offset, std::u16string& text) {
    const uint64_t at = uint64_t{home_.rawOffset} + offset;
    if (offset >= home_.rawSize || !Fits(image_, at, 2)) return false;
    const size_t length = Get16(image_, at);
    // The length counts UTF-16 units, not bytes. Zero is refused because an empty text is how
    // ResourceName says that it holds a number.
    if (length == 0 || !Fits(image_, at + 2, length * 2)) return false;
    for (size_t i = 0; i < length; ++i)
      text.push_back(static_cast<char16_t>(Get16(image_, at + 2 + i * 2)));
    return true;
  }

  // The entry is found by its offset in the section, but the address inside it is relative to the
  // loaded image, so the data is looked up in every section and not just in home_.
  bool Data(uint32_t offset, Resource& current, std::vector<Resource>& out, std::string& why) {
    const uint64_t at = uint64_t{home_.rawOffset} + offset;
    if (offset >= home_.rawSize || !Fits(image_, at, 16))
      return Fail(why, "a resource data entry lies outside the section");
    const uint32_t rva = Get32(image_, at);
    const uint32_t size = Get32(image_, at + 4);
    for (const Section& s : sections_) {
      // Only stored bytes can be copied, hence rawSize and not virtualSize. In a section at 0x5000
      // with 0x400 raw bytes, data at 0x5100 may be 0x300 bytes long but not 0x301.
      if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSize &&
          size <= s.rawSize - (rva - s.virtualAddress)) {
        const size_t from = size_t{s.rawOffset} + (rva - s.virtualAddress);
        // A section header can promise more bytes than the file has; leaving the loop leads to the
        // failure below.
        if (!Fits(image_, from, size)) break;
        current.codePage = Get32(image_, at + 8);
        current.data.assign(image_.begin() + static_cast<std::ptrdiff_t>(from),
                            image_.begin() + static_cast<std::ptrdiff_t>(from + size));
        out.push_back(current);
        return true;
      }
    }
    return Fail(why, "a resource's data lies outside the file");
  }

  static bool Fail(std::string& why, const char* text) {
    why = text;
    return false;
  }

  const Bytes& image_;
  const std::vector<Section>& sections_;
  const Section& home_;
};

// Directories first (types, then names, then languages), then the data entries, the name
// strings and the data itself, each piece of data on an 8-byte boundary: the order in which
// resource compilers and linkers lay a section out.
Bytes WriteTree(std::vector<Resource>& resources, uint32_t sectionRva) {
  // The grouping below compares neighbours only, so equal types and equal names must stand
  // together. Resources equal in type, name and language keep the order they were given in.
  std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    // Named entries come before numbered ones at every level, as the loader's search expects.
    const auto key = [](const ResourceName& n) {
      // False sorts before true, so a string, whose text is not empty, precedes any number;
      // numbers then go by id, 3 before 14.
      return std::make_tuple(n.text.empty(), n.text, n.id);
    };
    return std::make_tuple(key(a.type), key(a.name), a.language) <
           std::make_tuple(key(b.type), key(b.name), b.language);
  });
  const auto named = [](const ResourceName& n) { return !n.text.empty(); };
  // Three lists in step: resourcesOf[t][n] holds the indexes of the resources under types[t] and
  // namesOf[t][n]. Types 3, 3, 14 with names 1, 2, 1 give types {3, 14}, names {{1, 2}, {1}} and
  // indexes {{{0}, {1}}, {{2}}}.
  std::vector<ResourceName> types;
  std::vector<std::vector<ResourceName>> namesOf;
  std::vector<std::vector<std::vector<size_t>>> resourcesOf;
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    if (types.empty() || !(types.back() == r.type)) {
      types.push_back(r.type);
      namesOf.emplace_back();
      resourcesOf.emplace_back();
    }
    if (namesOf.back().empty() || !(namesOf.back().back() == r.name)) {
      namesOf.back().push_back(r.name);
      resourcesOf.back().emplace_back();
    }
    resourcesOf.back().back().push_back(i);
  }

  // Every offset is settled before a byte is written, since directories point forward to later
  // pieces. In the example above the root takes 32 bytes, the type directories start at 32 and 64,
  // the name directories at 88, 112 and 136, and the data entries at 160.
  uint32_t size = 16 + 8 * static_cast<uint32_t>(types.size());
  std::vector<uint32_t> typeDirs, nameDirs;
  for (size_t t = 0; t < types.size(); ++t) {
    typeDirs.push_back(size);
    size += 16 + 8 * static_cast<uint32_t>(namesOf[t].size());
  }
  // A second pass, so that all type directories precede the first name directory. nameDirs is one
  // flat list over all types, in the order in which the writing loop counts nameDir.
  for (size_t t = 0; t < types.size(); ++t) {
    for (size_t n = 0; n < namesOf[t].size(); ++n) {
      nameDirs.push_back(size);
      size += 16 + 8 * static_cast<uint32_t>(resourcesOf[t][n].size());
    }
  }
  const uint32_t dataEntries = size;
  size += 16 * static_cast<uint32_t>(resources.size());
  // The map keeps one copy of a string however many types and names use it. Offsets are given out
  // afterwards, once the set is complete.
  std::map<std::u16string, uint32_t> strings;
  for (size_t t = 0; t < types.size(); ++t) {
    if (named(types[t])) strings.emplace(types[t].text, 0);
    for (const ResourceName& n : namesOf[t]) {
      if (named(n)) strings.emplace(n.text, 0);
    }
  }
  for (auto& [text, offset] : strings) {
    offset = size;
    size += 2 + 2 * static_cast<uint32_t>(text.size());
  }
  std::vector<uint32_t> dataAt;
  for (const Resource& r : resources) {
    size = AlignUp(size, 8);
    dataAt.push_back(size);
    size += static_cast<uint32_t>(r.data.size());
  }

  // Starting from zeros fills the padding between pieces and the header fields that are not set
  // below.
  Bytes out(size, 0);
  const auto nameField = [&](const ResourceName& n) {
    return named(n) ? (kHighBit | strings.at(n.text)) : n.id;
  };
  // Writes one directory at any level. childName is given the child itself, childTarget its
  // position. The named children must already come first, as the sort leaves them, because the
  // header gives only the two counts.
  const auto directory = [&](uint32_t at, const auto& children, auto&& childName,
                             auto&& childTarget) {
    uint16_t namedCount = 0;
    for (const auto& c : children)
      namedCount = static_cast<uint16_t>(namedCount + (childName(c).text.empty() ? 0 : 1));
    Set16(out, at + 12, namedCount);
    Set16(out, at + 14, static_cast<uint32_t>(children.size()) - namedCount);
    for (size_t i = 0; i < children.size(); ++i) {
      Set32(out, at + 16 + i * 8, nameField(childName(children[i])));
      Set32(out, at + 20 + i * 8, childTarget(i));
    }
  };
  std::vector<size_t> typeIndex(types.size());
  for (size_t t = 0; t < types.size(); ++t) typeIndex[t] = t;
  directory(
      0, typeIndex, [&](size_t t) { return types[t]; },
      [&](size_t t) { return kHighBit | typeDirs[t]; });
  size_t nameDir = 0;
  for (size_t t = 0; t < types.size(); ++t) {
    // The flat number of this type's first name directory; the loop below moves nameDir on. In the
    // example the second type starts at 2, so its name leads to nameDirs[2], which is 136.
    const size_t first = nameDir;
    directory(
        typeDirs[t], namesOf[t], [](const ResourceName& n) { return n; },
        [&](size_t n) { return kHighBit | nameDirs[first + n]; });
    for (size_t n = 0; n < namesOf[t].size(); ++n, ++nameDir) {
      const std::vector<size_t>& below = resourcesOf[t][n];
      directory(
          nameDirs[nameDir], below,
          [&](size_t i) {
            // A language is a number, never a string, and its target goes without the high bit,
            // which marks it as a data entry.
            return ResourceName{resources[i].language, {}};
          },
          [&](size_t k) { return dataEntries + 16 * static_cast<uint32_t>(below[k]); });
    }
  }
  for (size_t i = 0; i < resources.size(); ++i) {
    const uint32_t entry = dataEntries + 16 * static_cast<uint32_t>(i);
    // The one address in the tree that counts from the image base and not from the section start,
    // so the finished bytes fit only a section loaded at sectionRva.
    Set32(out, entry, sectionRva + dataAt[i]);
    Set32(out, entry + 4, static_cast<uint32_t>(resources[i].data.size()));
    Set32(out, entry + 8, resources[i].codePage);
    std::copy(resources[i].data.begin(), resources[i].data.end(), out.begin() + dataAt[i]);
  }
  for (const auto& [text, offset] : strings) {
    Set16(out, offset, static_cast<uint32_t>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) Set16(out, offset + 2 + i * 2, text[i]);
  }
  return out;
}

}  // namespace

std::optional<PeLayout> ReadPeLayout(const Bytes& image, std::string& why) {
  // 64 bytes is the length of the DOS header, whose last four bytes, at 0x3C, give the offset of
  // the PE header.
  if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') {
    why = "is not a Windows executable";
    return std::nullopt;
  }
  const uint32_t pe = Get32(image, 0x3C);
  if (!Fits(image, pe, 24) || Get32(image, pe) != 0x00004550) {
    why = "is not a Windows executable (no PE header)";
    return std::nullopt;
  }
  PeLayout layout;
  layout.sectionCount = Get16(image, pe + 6);
  const uint16_t optionalSize = Get16(image, pe + 20);
  layout.optionalHeader = pe + 24;
  layout.sectionTable = layout.optionalHeader + optionalSize;
  if (!Fits(image, layout.optionalHeader, optionalSize) || optionalSize < 96 ||
      !Fits(image, layout.sectionTable, size_t{layout.sectionCount} * kSectionHeaderSize)) {
    why = "has PE headers that are cut short";
    return std::nullopt;
  }
  const uint16_t magic = Get16(image, layout.optionalHeader);
  if (magic != 0x10B && magic != 0x20B) {
    why = "has an unknown optional header";
    return std::nullopt;
  }
  // The 64-bit header, magic 0x20B, has 16 more bytes before the array. In both forms the entry
  // count is the four bytes just ahead of it.
  const size_t directories = magic == 0x10B ? 96 : 112;
  layout.directories = layout.optionalHeader + directories;
  layout.directoryCount = Get32(image, layout.directories - 4);
  // The first test keeps the subtraction from wrapping. An optional header of 224 bytes with magic
  // 0x10B has room for (224 - 96) / 8 = 16 entries.
  if (directories > optionalSize || layout.directoryCount > (optionalSize - directories) / 8) {
    why = "has a data directory larger than its optional header";
    return std::nullopt;
  }
  layout.sectionAlignment = Get32(image, layout.optionalHeader + 32);
  layout.fileAlignment = Get32(image, layout.optionalHeader + 36);
  return layout;
}

std::optional<std::vector<Resource>> ReadResources(const Bytes& image, std::string& why) {
  const auto pe = ReadPeLayout(image, why);
  if (!pe) return std::nullopt;
  const std::vector<Section> sections = Sections(image, *pe);
  const Section* home = ResourceSection(image, *pe, sections);
  std::vector<Resource> out;
  if (!home) return out;
  const uint32_t rva = Get32(image, pe->directories + kResourceDirectory * 8);
  // TreeReader counts its offsets from the start of the section, which is right only when the root
  // directory stands there.
  if (rva != home->virtualAddress) {
    why = "has its resource directory away from the start of its section";
    return std::nullopt;
  }
  if (!TreeReader(image, sections, *home).Read(out, why)) return std::nullopt;
  return out;
}

std::optional<Bytes> ReplaceResources(const Bytes& image, std::vector<Resource> resources,
                                      std::string& why) {
  const auto pe = ReadPeLayout(image, why);
  if (!pe) return std::nullopt;
  const std::vector<Section> sections = Sections(image, *pe);
  const Section* home = ResourceSection(image, *pe, sections);
  if (!home || Get32(image, pe->directories + kResourceDirectory * 8) != home->virtualAddress) {
    why = "has no resource section of its own";
    return std::nullopt;
  }
  for (const Section& s : sections) {
    // The new section may be longer or shorter, so nothing may follow it either in memory or in
    // the file.
    if (&s != home && (s.virtualAddress > home->virtualAddress || s.rawOffset > home->rawOffset)) {
      why =
          "does not end with its resource section, so its resources cannot be replaced without "
          "moving code (a launcher linked by another build)";
      return std::nullopt;
    }
  }
  // The linker may store the section's exact length and pad the file to its alignment.
  if (uint64_t{home->rawOffset} + home->rawSize > image.size() ||
      AlignUp(home->rawOffset + home->rawSize, pe->fileAlignment) != image.size()) {
    why = "has bytes behind its resource section (a signature or other data)";
    return std::nullopt;
  }
  const Bytes section = WriteTree(resources, home->virtualAddress);
  const uint32_t rawSize = AlignUp(static_cast<uint32_t>(section.size()), pe->fileAlignment);
  Bytes out(image.begin(), image.begin() + home->rawOffset);
  out.insert(out.end(), section.begin(), section.end());
  out.resize(size_t{home->rawOffset} + rawSize, 0);

  const size_t optional = pe->optionalHeader;
  Set32(out, home->header + 8, static_cast<uint32_t>(section.size()));
  Set32(out, home->header + 16, rawSize);
  // The header's total counts only sections with this flag. The old rounded size is swapped for
  // the new: 0x3000 with 0x400 replaced by 0x600 becomes 0x3200.
  if (home->characteristics & kInitialisedData) {
    Set32(out, optional + 8,
          Get32(out, optional + 8) - AlignUp(home->rawSize, pe->fileAlignment) + rawSize);
  }
  // The image ends where its highest section does, which the check above has shown to be this one:
  // 0x5000 plus 0x1234 bytes, aligned to 0x1000, gives 0x7000.
  Set32(
      out, optional + 56,
      AlignUp(home->virtualAddress + static_cast<uint32_t>(section.size()), pe->sectionAlignment));
  Set32(out, pe->directories + kResourceDirectory * 8 + 4, static_cast<uint32_t>(section.size()));
  // Must stay the last change, since the sum covers every header field patched above.
  Set32(out, optional + 64, PeChecksum(out, optional + 64));
  return out;
}

uint32_t PeChecksum(const Bytes& image, size_t checksumOffset) {
  uint64_t sum = 0;
  for (size_t i = 0; i < image.size(); i += 2) {
    // Words are taken at even offsets, so checksumOffset must be even for the two halves of the
    // field to be passed over.
    if (i == checksumOffset || i == checksumOffset + 2) continue;
    // An odd last byte counts as a word with a zero high half.
    sum += i + 1 < image.size() ? Get16(image, i) : image[i];
    // The carry is added back at once: 0xFFFF + 2 = 0x10001 becomes 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + image.size());
}

}  // namespace bookpack
