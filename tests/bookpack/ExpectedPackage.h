// A small fixture book and the package bookpack must make of it, laid out here with the
// format writer and hashed here with XXH3 following the documented id and key rules, so the
// tool's bytes are checked against an independent construction on every platform.
#pragma once

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "tests/bookpack/ToolRun.h"
#include "tests/support/MemoryPackage.h"

namespace bookpack::testing {

struct FixtureFile {
  std::string name;  // "\"-separated, as in the package
  Bytes data;
};

// Binary bytes (zeros, high bytes) and names whose sorted order differs from creation order.
inline std::vector<FixtureFile> FixtureBook() {
  Bytes picture;
  for (int i = 0; i < 3000; ++i) picture.push_back(static_cast<unsigned char>((i * 37) & 0xFF));
  auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  return {
      {"pages\\two.html",
       text(
           "<html><head><meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"></head>2</html>")},
      {"index.html",
       text("<html><head><meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"></head>"
            "<body>cover</body></html>")},
      {"images\\art\\cover.png", picture},
      {"Zebra.css", text("body { color: black }")},
      {"pages\\one.html",
       text("<html><head><meta http-equiv=\"X-UA-Compatible\" content=\"IE=9\"></head>1</html>")},
  };
}

inline fs::path OnDisk(const fs::path& root, const std::string& name) {
  fs::path path = root;
  size_t start = 0;
  while (true) {
    const size_t end = name.find('\\', start);
    path /= name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) return path;
    start = end + 1;
  }
}

inline void WriteBook(const fs::path& root, const std::vector<FixtureFile>& files) {
  for (const FixtureFile& f : files) WriteBytes(OnDisk(root, f.name), f.data);
}

inline std::string Hex(XXH128_hash_t hash) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, hash);
  std::string out;
  for (unsigned char byte : canonical.digest) {
    out += "0123456789abcdef"[byte >> 4];
    out += "0123456789abcdef"[byte & 15];
  }
  return out;
}

// The smallest file that bookpack accepts as a launcher: a DOS header, the PE signature, a
// COFF header and a PE32 optional header for a windowed program, with no sections. Fields
// can be changed for cases that must be refused; a version resource's fixed part follows
// so that the tool can name the version.
struct LauncherShape {
  uint16_t machine = 0x014C;
  uint16_t characteristics = 0x0102;  // executable, 32-bit
  uint16_t subsystem = 2;             // Windows GUI
  uint32_t certificateOffset = 0;
  uint32_t certificateSize = 0;
};
constexpr size_t kSecurityEntryOffset = 0x40 + 24 + 96 + 4 * 8;

inline Bytes MinimalLauncher(const LauncherShape& shape = {}) {
  Bytes out(0x40 + 24 + 224, 0);
  auto put16 = [&](size_t at, uint16_t v) { out[at] = v & 0xFF, out[at + 1] = v >> 8; };
  auto put32 = [&](size_t at, uint32_t v) { book::StoreInt32(&out[at], static_cast<int32_t>(v)); };
  out[0] = 'M', out[1] = 'Z';
  put32(0x3C, 0x40);
  out[0x40] = 'P', out[0x41] = 'E';
  put16(0x44, shape.machine);
  put16(0x44 + 16, 224);
  put16(0x44 + 18, shape.characteristics);
  const size_t optional = 0x40 + 24;
  put16(optional, 0x10B);
  put16(optional + 68, shape.subsystem);
  put32(optional + 92, 16);
  put32(kSecurityEntryOffset, shape.certificateOffset);
  put32(kSecurityEntryOffset + 4, shape.certificateSize);
  // VS_FIXEDFILEINFO: signature, structure version, file version 1.2.3.4
  for (uint32_t word : {0xFEEF04BDu, 0x00010000u, 0x00010002u, 0x00030004u}) {
    const size_t at = out.size();
    out.resize(at + 4);
    put32(at, word);
  }
  return out;
}

// The index keys bookpack gives the entries of a book, in table order.
inline std::vector<std::string> EntryKeys(const std::vector<FixtureFile>& files) {
  std::set<std::string> keys;
  std::vector<std::string> out;
  for (const FixtureFile& f : files) {
    std::string keyInput = f.name + '\0' + std::string(f.data.begin(), f.data.end());
    std::string key = Hex(XXH3_128bits(keyInput.data(), keyInput.size()));
    while (!keys.insert(key).second) key = Hex(XXH3_128bits(key.data(), key.size()));
    out.push_back(key);
  }
  return out;
}

// A package of the kind bookpack writes, with the entry table at the stub's end.
inline book::testing::TestBook GoodBook() {
  book::testing::TestBook book;
  book.entries = {
      {"index.html",
       book::testing::ToBytes("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">")},
      {"pages\\p1.html",
       book::testing::ToBytes("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"
                              "<p>one</p><a href=\"../index.html\">back</a>")}};
  book.prefix = MinimalLauncher();
  return book;
}

// A test package as bookpack would write it: the entries' keys are their content hashes
// (TestBook's own keys are counters), and the prefix a launcher that bookpack accepts.
inline Bytes KeyedPackage(const book::testing::TestBook& t) {
  std::vector<FixtureFile> files;
  for (const auto& e : t.entries) files.push_back({e.name, e.data});
  const std::vector<std::string> keys = EntryKeys(files);
  Bytes out = t.prefix;
  book::testing::MemorySink sink(out);
  book::TPackageWriter writer(sink, static_cast<int64_t>(out.size()),
                              static_cast<int32_t>(files.size()));
  for (size_t i = 0; i < files.size(); ++i) writer.AddEntry(files[i].name, files[i].data, keys[i]);
  writer.Finish({t.id, t.mainFile, t.runDirect});
  out.insert(out.end(), t.suffix.begin(), t.suffix.end());
  return out;
}

// The book id bookpack gives these files, in table order.
inline std::string ExpectedBookId(const std::vector<FixtureFile>& files) {
  std::string idInput;
  for (const FixtureFile& f : files) {
    const auto length = static_cast<uint32_t>(f.data.size());
    idInput += f.name + '\0';
    for (int shift = 0; shift < 32; shift += 8)
      idInput += static_cast<char>((length >> shift) & 0xFF);
    idInput.append(f.data.begin(), f.data.end());
  }
  return Hex(XXH3_128bits(idInput.data(), idInput.size()));
}

inline Bytes ExpectedPackage(const Bytes& stub, std::vector<FixtureFile> files,
                             const std::string& mainFile, bool runDirect,
                             std::optional<std::string> id = std::nullopt) {
  std::sort(files.begin(), files.end(),
            [](const FixtureFile& a, const FixtureFile& b) { return a.name < b.name; });
  const std::vector<std::string> keys = EntryKeys(files);
  Bytes out = stub;
  book::testing::MemorySink sink(out);
  book::TPackageWriter writer(sink, static_cast<int64_t>(stub.size()),
                              static_cast<int32_t>(files.size()));
  for (size_t i = 0; i < files.size(); ++i) writer.AddEntry(files[i].name, files[i].data, keys[i]);
  writer.Finish(
      {id.value_or(ExpectedBookId(files)), mainFile, static_cast<uint8_t>(runDirect ? 1 : 0)});
  return out;
}

}  // namespace bookpack::testing
