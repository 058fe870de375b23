// Offsets follow the published PE layout; every read is bounds-checked, since a stub given
// with --launcher or the launcher part of a book may be anything.
#include "tools/bookpack/pe/PeResources.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <map>
#include <unordered_map>

#include "tools/bookpack/pe/LittleEndian.h"

namespace bookpack {
namespace {

constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kInitialisedData = 0x00000040u;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kResourceDirectory = 2;  // index in the data directory array
constexpr int kMaxDepth = 3;              // type, name, language

bool Fits(const Bytes& b, uint64_t at, uint64_t count) {
  return at <= b.size() && count <= b.size() - at;
}
uint64_t AlignUp(uint64_t value, uint32_t alignment) {
  return alignment ? (value + alignment - 1) / alignment * alignment : value;
}
// "0x1C8": file offsets in the reasons, the same from every build of the tool.
std::string Hex(uint64_t value) {
  char digits[16];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value, 16).ptr;
  std::string text = "0x";
  for (const char* p = digits; p != end; ++p)
    text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*p))));
  return text;
}

struct Section {
  size_t header;  // file offset of the section header
  uint32_t virtualSize, virtualAddress, rawSize, rawOffset, characteristics;
};

size_t HeadersEnd(const PeLayout& pe) {
  return pe.sectionTable + size_t{pe.sectionCount} * kSectionHeaderSize;
}

std::string InsideHeaders(uint32_t rawOffset, const PeLayout& pe) {
  return "has a section whose data begins at file offset " + Hex(rawOffset) +
         ", inside its headers (which end at " + Hex(HeadersEnd(pe)) + ")";
}

// The section table; nullopt with why set when a section's data begins inside the headers
// (a rewrite would then put the headers' new fields behind the end of the new file).
std::optional<std::vector<Section>> Sections(const Bytes& image, const PeLayout& pe,
                                             std::string& why) {
  std::vector<Section> out;
  for (size_t i = 0; i < pe.sectionCount; ++i) {
    const size_t h = pe.sectionTable + i * kSectionHeaderSize;
    out.push_back({h, Get32(image, h + 8), Get32(image, h + 12), Get32(image, h + 16),
                   Get32(image, h + 20), Get32(image, h + 36)});
    if (out.back().rawSize != 0 && out.back().rawOffset < HeadersEnd(pe)) {
      why = InsideHeaders(out.back().rawOffset, pe);
      return std::nullopt;
    }
  }
  return out;
}

// The section holding the resource directory, when there is one.
const Section* ResourceSection(const Bytes& image, const PeLayout& pe,
                               const std::vector<Section>& sections) {
  if (pe.directoryCount <= kResourceDirectory) return nullptr;
  const uint32_t rva = Get32(image, pe.directories + kResourceDirectory * 8);
  if (rva == 0) return nullptr;
  for (const Section& s : sections) {
    if (rva >= s.virtualAddress && rva - s.virtualAddress < std::max(s.virtualSize, s.rawSize))
      return &s;
  }
  return nullptr;
}

// Walks the three levels of directories. Every directory and data entry may be reached by
// one entry only: a tree whose entries share a directory would otherwise multiply its
// resources (4,000 names on one directory of 4,000 languages make 16 million from 250 KB).
// Data is copied only once every resource's place is known and no two of them overlap, so
// the copies never take more than the file.
class TreeReader {
 public:
  TreeReader(const Bytes& image, const std::vector<Section>& sections, const Section& home)
      : image_(image), sections_(sections), home_(home) {}

  bool Read(std::vector<Resource>& out, std::string& why) {
    references_[0] = 1;  // the root directory
    Resource current;
    if (!Directory(0, 0, current, out, why) || !Apart(why)) return false;
    for (size_t i = 0; i < out.size(); ++i) {
      const auto from = static_cast<std::ptrdiff_t>(places_[i].from);
      out[i].data.assign(image_.begin() + from,
                         image_.begin() + from + static_cast<std::ptrdiff_t>(places_[i].size));
    }
    return true;
  }

 private:
  struct Place {
    uint64_t from, size;
  };

  bool Directory(uint32_t offset, int depth, Resource& current, std::vector<Resource>& out,
                 std::string& why) {
    const uint64_t at = uint64_t{home_.rawOffset} + offset;
    if (offset >= home_.rawSize || !Fits(image_, at, 16))
      return Fail(why, "has a resource directory outside its resource section");
    const size_t count = size_t{Get16(image_, at + 12)} + Get16(image_, at + 14);
    if (!Fits(image_, at + 16, uint64_t{count} * 8))
      return Fail(why, "has a resource directory whose entries run past the file");
    entries_ += count;
    if (entries_ > kMaxDirectoryEntries) {
      return Fail(why, "has resource directories of more than " +
                           std::to_string(kMaxDirectoryEntries) + " entries together");
    }
    // Every target of this directory is counted before any is read, so that a shared one is
    // refused before the walk multiplies it.
    for (size_t i = 0; i < count; ++i) ++references_[Get32(image_, at + 20 + i * 8) & ~kHighBit];
    for (size_t i = 0; i < count; ++i) {
      const uint32_t target = Get32(image_, at + 20 + i * 8) & ~kHighBit;
      if (const uint32_t times = references_[target]; times > 1) {
        return Fail(why, "has a resource section whose directories point at one entry (at " +
                             Hex(uint64_t{home_.rawOffset} + target) + ") " +
                             std::to_string(times) + " times");
      }
    }
    for (size_t i = 0; i < count; ++i) {
      const size_t entry = static_cast<size_t>(at) + 16 + i * 8;
      const uint32_t nameField = Get32(image_, entry);
      const uint32_t target = Get32(image_, entry + 4);
      ResourceName name;
      if (nameField & kHighBit) {
        if (!ReadName(nameField & ~kHighBit, name.text, why)) return false;
      } else {
        name.id = nameField;
      }
      if (depth == 0) current.type = name;
      if (depth == 1) current.name = name;
      if (depth == 2) current.language = static_cast<uint16_t>(name.id);
      const bool subdirectory = (target & kHighBit) != 0;
      if (subdirectory != (depth < kMaxDepth - 1))
        return Fail(why, "has a resource directory that is not three levels deep");
      if (subdirectory) {
        if (!Directory(target & ~kHighBit, depth + 1, current, out, why)) return false;
      } else if (!Data(target, current, out, why)) {
        return false;
      }
    }
    return true;
  }

  bool ReadName(uint32_t offset, std::u16string& text, std::string& why) {
    const uint64_t at = uint64_t{home_.rawOffset} + offset;
    if (offset >= home_.rawSize || !Fits(image_, at, 2))
      return Fail(why, "has a resource name outside its resource section");
    const size_t length = Get16(image_, at);
    if (length > kMaxResourceNameLength) {
      return Fail(why, "has a resource name of " + std::to_string(length) + " characters (at " +
                           Hex(at) + "), more than the " + std::to_string(kMaxResourceNameLength) +
                           " read");
    }
    if (length == 0 || !Fits(image_, at + 2, uint64_t{length} * 2))
      return Fail(why, "has a resource name outside its resource section");
    for (size_t i = 0; i < length; ++i)
      text.push_back(static_cast<char16_t>(Get16(image_, static_cast<size_t>(at) + 2 + i * 2)));
    return true;
  }

  // Records the resource and where its data lies; Read copies the data.
  bool Data(uint32_t offset, Resource& current, std::vector<Resource>& out, std::string& why) {
    const uint64_t at = uint64_t{home_.rawOffset} + offset;
    if (offset >= home_.rawSize || !Fits(image_, at, 16))
      return Fail(why, "has a resource data entry outside its resource section");
    if (out.size() == kMaxResources) {
      return Fail(why,
                  "has more than " + std::to_string(kMaxResources) + " resources in its section");
    }
    const uint32_t rva = Get32(image_, static_cast<size_t>(at));
    const uint32_t size = Get32(image_, static_cast<size_t>(at) + 4);
    // The data lies within one section's bytes in the file. An empty resource may begin
    // where those bytes end: the writer below, like a linker, puts a last empty resource
    // there, and a section that then ends on the file alignment has nothing behind it.
    for (const Section& s : sections_) {
      if (rva >= s.virtualAddress && rva - s.virtualAddress <= s.rawSize &&
          size <= s.rawSize - (rva - s.virtualAddress)) {
        const uint64_t from = uint64_t{s.rawOffset} + (rva - s.virtualAddress);
        if (!Fits(image_, from, size)) break;
        Resource r;
        r.type = current.type;
        r.name = current.name;
        r.language = current.language;
        r.codePage = Get32(image_, static_cast<size_t>(at) + 8);
        out.push_back(std::move(r));
        places_.push_back({from, size});
        return true;
      }
    }
    return Fail(why, "has a resource whose data lies outside the file");
  }

  // No two resources' data overlap: a shared block would be copied once per resource.
  bool Apart(std::string& why) const {
    std::vector<Place> sorted;
    for (const Place& p : places_) {
      if (p.size) sorted.push_back(p);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const Place& a, const Place& b) { return a.from < b.from; });
    for (size_t i = 1; i < sorted.size(); ++i) {
      if (sorted[i].from < sorted[i - 1].from + sorted[i - 1].size) {
        return Fail(why, "has resources whose data overlap (two of them share the bytes at " +
                             Hex(sorted[i].from) + ")");
      }
    }
    return true;
  }

  static bool Fail(std::string& why, std::string text) {
    why = std::move(text);
    return false;
  }

  const Bytes& image_;
  const std::vector<Section>& sections_;
  const Section& home_;
  std::unordered_map<uint32_t, uint32_t> references_;  // section offset: entries pointing at it
  size_t entries_ = 0;
  std::vector<Place> places_;  // of each resource read, in order
};

bool Named(const ResourceName& n) { return !n.text.empty(); }

// Named entries come before numbered ones at every level, as the loader's search expects.
void SortForLoader(std::vector<Resource>& resources) {
  std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    const auto key = [](const ResourceName& n) {
      return std::make_tuple(n.text.empty(), n.text, n.id);
    };
    return std::make_tuple(key(a.type), key(a.name), a.language) <
           std::make_tuple(key(b.type), key(b.name), b.language);
  });
}

// The tree a section is written from: each type with its names, each name with its resources
// (one per language, as indexes into the sorted list), and where each directory goes.
struct NameDirectory {
  ResourceName name;
  std::vector<size_t> resources;
  uint64_t at = 0;
};
struct TypeDirectory {
  ResourceName type;
  std::vector<NameDirectory> names;
  uint64_t at = 0;
};

// Where every part of the new section goes, as offsets into it.
struct SectionLayout {
  std::vector<TypeDirectory> types;
  uint64_t dataEntries = 0;                    // the first of the resources' data entries
  std::map<std::u16string, uint64_t> strings;  // each name string once, in their order
  std::vector<uint64_t> dataAt;                // each resource's data
  uint64_t size = 0;
};

std::vector<TypeDirectory> GroupByTypeAndName(const std::vector<Resource>& sorted) {
  std::vector<TypeDirectory> types;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const Resource& r = sorted[i];
    if (types.empty() || !(types.back().type == r.type)) types.push_back({r.type, {}, 0});
    std::vector<NameDirectory>& names = types.back().names;
    if (names.empty() || !(names.back().name == r.name)) names.push_back({r.name, {}, 0});
    names.back().resources.push_back(i);
  }
  return types;
}

// Directories first (types, then names, then languages), then the data entries, the name
// strings and the data itself, each piece of data on an 8-byte boundary: the order in which
// resource compilers and linkers lay a section out.
// Sizes are summed in 64 bits and the placing stops beyond kMaxResourceSection, so that no
// offset can wrap; the caller refuses such a section.
SectionLayout LayOut(const std::vector<Resource>& sorted) {
  SectionLayout layout;
  layout.types = GroupByTypeAndName(sorted);
  uint64_t size = 16 + 8 * uint64_t{layout.types.size()};
  for (TypeDirectory& t : layout.types) {
    t.at = size;
    size += 16 + 8 * uint64_t{t.names.size()};
  }
  for (TypeDirectory& t : layout.types) {
    for (NameDirectory& n : t.names) {
      n.at = size;
      size += 16 + 8 * uint64_t{n.resources.size()};
    }
  }
  layout.dataEntries = size;
  size += 16 * uint64_t{sorted.size()};
  for (const TypeDirectory& t : layout.types) {
    if (Named(t.type)) layout.strings.emplace(t.type.text, 0);
    for (const NameDirectory& n : t.names) {
      if (Named(n.name)) layout.strings.emplace(n.name.text, 0);
    }
  }
  for (auto& [text, offset] : layout.strings) {
    offset = size;
    size += 2 + 2 * uint64_t{text.size()};
  }
  for (const Resource& r : sorted) {
    size = AlignUp(size, 8);
    layout.dataAt.push_back(size);
    size += uint64_t{r.data.size()};
    if (size > kMaxResourceSection) break;  // the sum stays far below any wrap
  }
  layout.size = size;
  return layout;
}

// Fills a section of the layout's size; every offset fits the format's 32-bit fields, since
// the section was refused beyond kMaxResourceSection.
class SectionWriter {
 public:
  SectionWriter(const SectionLayout& layout, const std::vector<Resource>& sorted,
                uint32_t sectionRva)
      : layout_(layout), resources_(sorted), sectionRva_(sectionRva) {}

  Bytes Write() && {
    out_.assign(static_cast<size_t>(layout_.size), 0);
    WriteDirectories();
    WriteDataEntries();
    WriteStrings();
    return std::move(out_);
  }

 private:
  struct Entry {
    ResourceName name;
    uint64_t target;  // a directory (with the high bit) or a data entry
  };

  void WriteDirectories() {
    std::vector<Entry> types;
    for (const TypeDirectory& t : layout_.types) types.push_back({t.type, kHighBit | t.at});
    Directory(0, types);
    for (const TypeDirectory& t : layout_.types) {
      std::vector<Entry> names;
      for (const NameDirectory& n : t.names) names.push_back({n.name, kHighBit | n.at});
      Directory(t.at, names);
      for (const NameDirectory& n : t.names) {
        std::vector<Entry> languages;
        for (const size_t i : n.resources) {
          languages.push_back(
              {ResourceName{resources_[i].language, {}}, layout_.dataEntries + 16 * uint64_t{i}});
        }
        Directory(n.at, languages);
      }
    }
  }

  // The named entries' count, then the numbered ones', then each entry.
  void Directory(uint64_t at, const std::vector<Entry>& entries) {
    const auto namedCount = static_cast<uint16_t>(std::count_if(
        entries.begin(), entries.end(), [](const Entry& e) { return Named(e.name); }));
    const auto base = static_cast<size_t>(at);
    Set16(out_, base + 12, namedCount);
    Set16(out_, base + 14, static_cast<uint32_t>(entries.size()) - namedCount);
    for (size_t i = 0; i < entries.size(); ++i) {
      Set32(out_, base + 16 + i * 8, NameField(entries[i].name));
      Set32(out_, base + 20 + i * 8, static_cast<uint32_t>(entries[i].target));
    }
  }

  uint32_t NameField(const ResourceName& n) const {
    return Named(n) ? (kHighBit | static_cast<uint32_t>(layout_.strings.at(n.text))) : n.id;
  }

  void WriteDataEntries() {
    for (size_t i = 0; i < resources_.size(); ++i) {
      const Resource& r = resources_[i];
      const auto entry = static_cast<size_t>(layout_.dataEntries + 16 * uint64_t{i});
      Set32(out_, entry, static_cast<uint32_t>(sectionRva_ + layout_.dataAt[i]));
      Set32(out_, entry + 4, static_cast<uint32_t>(r.data.size()));
      Set32(out_, entry + 8, r.codePage);
      std::copy(r.data.begin(), r.data.end(),
                out_.begin() + static_cast<std::ptrdiff_t>(layout_.dataAt[i]));
    }
  }

  void WriteStrings() {
    for (const auto& [text, offset] : layout_.strings) {
      const auto at = static_cast<size_t>(offset);
      Set16(out_, at, static_cast<uint32_t>(text.size()));
      for (size_t i = 0; i < text.size(); ++i) Set16(out_, at + 2 + i * 2, text[i]);
    }
  }

  const SectionLayout& layout_;
  const std::vector<Resource>& resources_;
  const uint32_t sectionRva_;
  Bytes out_;
};

// The resources, sorted as the loader expects, as the bytes of a resource section placed at
// sectionRva.
std::optional<Bytes> WriteTree(std::vector<Resource>& resources, uint32_t sectionRva,
                               std::string& why) {
  if (resources.size() > kMaxResources) {
    why = "would hold " + std::to_string(resources.size()) + " resources, more than the " +
          std::to_string(kMaxResources) + " a resource section may hold here";
    return std::nullopt;
  }
  SortForLoader(resources);
  const SectionLayout layout = LayOut(resources);
  if (layout.size > kMaxResourceSection || sectionRva + layout.size > UINT32_MAX) {
    why = "would get a resource section of more than " + std::to_string(kMaxResourceSection) +
          " bytes, or one that ends past the 4 GiB an image can address";
    return std::nullopt;
  }
  return SectionWriter(layout, resources, sectionRva).Write();
}

}  // namespace

std::optional<PeLayout> ReadPeLayout(const Bytes& image, std::string& why) {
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
  const size_t directories = magic == 0x10B ? 96 : 112;
  layout.directories = layout.optionalHeader + directories;
  if (directories > optionalSize) {
    why = "has PE headers that are cut short";
    return std::nullopt;
  }
  layout.directoryCount = Get32(image, layout.directories - 4);
  if (layout.directoryCount > (optionalSize - directories) / 8) {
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
  const auto sections = Sections(image, *pe, why);
  if (!sections) return std::nullopt;
  const Section* home = ResourceSection(image, *pe, *sections);
  std::vector<Resource> out;
  if (!home) return out;
  const uint32_t rva = Get32(image, pe->directories + kResourceDirectory * 8);
  if (rva != home->virtualAddress) {
    why = "has its resource directory away from the start of its section";
    return std::nullopt;
  }
  if (!TreeReader(image, *sections, *home).Read(out, why)) return std::nullopt;
  return out;
}

std::optional<Bytes> ReplaceResources(const Bytes& image, std::vector<Resource> resources,
                                      std::string& why) {
  const auto pe = ReadPeLayout(image, why);
  if (!pe) return std::nullopt;
  const auto found = Sections(image, *pe, why);
  if (!found) return std::nullopt;
  const std::vector<Section>& sections = *found;
  const Section* home = ResourceSection(image, *pe, sections);
  if (!home || Get32(image, pe->directories + kResourceDirectory * 8) != home->virtualAddress) {
    why = "has no resource section of its own";
    return std::nullopt;
  }
  if (home->rawOffset < HeadersEnd(*pe)) {  // an empty section placed there
    why = InsideHeaders(home->rawOffset, *pe);
    return std::nullopt;
  }
  for (const Section& s : sections) {
    if (&s != home && (s.virtualAddress > home->virtualAddress || s.rawOffset > home->rawOffset)) {
      why =
          "does not end with its resource section, so its resources cannot be replaced without "
          "moving code (a launcher linked by another build)";
      return std::nullopt;
    }
  }
  // The linker may store the section's exact length and pad the file to its alignment.
  if (uint64_t{home->rawOffset} + home->rawSize > image.size() ||
      AlignUp(uint64_t{home->rawOffset} + home->rawSize, pe->fileAlignment) != image.size()) {
    why = "has bytes behind its resource section (a signature or other data)";
    return std::nullopt;
  }
  const auto written = WriteTree(resources, home->virtualAddress, why);
  if (!written) return std::nullopt;
  const Bytes& section = *written;
  const uint64_t rawSize = AlignUp(section.size(), pe->fileAlignment);
  const uint64_t imageSize =
      AlignUp(uint64_t{home->virtualAddress} + section.size(), pe->sectionAlignment);
  if (rawSize > UINT32_MAX || imageSize > UINT32_MAX) {
    why = "would get a resource section or image larger than 4 GiB";
    return std::nullopt;
  }
  Bytes out(image.begin(), image.begin() + home->rawOffset);
  out.insert(out.end(), section.begin(), section.end());
  out.resize(size_t{home->rawOffset} + static_cast<size_t>(rawSize), 0);

  // Every field below lies in the headers, in front of the section's old data (Sections).
  const size_t optional = pe->optionalHeader;
  Set32(out, home->header + 8, static_cast<uint32_t>(section.size()));
  Set32(out, home->header + 16, static_cast<uint32_t>(rawSize));
  if (home->characteristics & kInitialisedData) {
    // The header's own count, corrected modulo 2^32 like the loader reads it.
    Set32(out, optional + 8,
          static_cast<uint32_t>(Get32(out, optional + 8) -
                                AlignUp(home->rawSize, pe->fileAlignment) + rawSize));
  }
  Set32(out, optional + 56, static_cast<uint32_t>(imageSize));
  Set32(out, pe->directories + kResourceDirectory * 8 + 4, static_cast<uint32_t>(section.size()));
  Set32(out, optional + 64, PeChecksum(out, optional + 64));
  return out;
}

uint32_t PeChecksum(const Bytes& image, size_t checksumOffset) {
  uint64_t sum = 0;
  for (size_t i = 0; i < image.size(); i += 2) {
    if (i == checksumOffset || i == checksumOffset + 2) continue;
    sum += i + 1 < image.size() ? Get16(image, i) : image[i];
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + image.size());
}

}  // namespace bookpack
