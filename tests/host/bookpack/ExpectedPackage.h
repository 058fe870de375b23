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

#include "MemoryPackage.h"
#include "ToolRun.h"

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
      {"pages\\two.html", text("<html><head><meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"></head>2</html>")},
      {"index.html", text("<html><head><meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"></head>"
                          "<body>cover</body></html>")},
      {"images\\art\\cover.png", picture},
      {"Zebra.css", text("body { color: black }")},
      {"pages\\one.html", text("<html>1</html>")},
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

inline Bytes ExpectedPackage(const Bytes& stub, std::vector<FixtureFile> files,
                             const std::string& mainFile, bool runDirect,
                             std::optional<std::string> id = std::nullopt) {
  std::sort(files.begin(), files.end(),
            [](const FixtureFile& a, const FixtureFile& b) { return a.name < b.name; });
  std::string idInput;
  std::set<std::string> keys;
  Bytes out = stub;
  book::testing::MemorySink sink(out);
  book::PackageWriter writer(sink, static_cast<int64_t>(stub.size()),
                             static_cast<int32_t>(files.size()));
  for (const FixtureFile& f : files) {
    std::string keyInput = f.name + '\0' + std::string(f.data.begin(), f.data.end());
    std::string key = Hex(XXH3_128bits(keyInput.data(), keyInput.size()));
    while (!keys.insert(key).second) key = Hex(XXH3_128bits(key.data(), key.size()));
    writer.AddEntry(f.name, f.data, key);
    const auto length = static_cast<uint32_t>(f.data.size());
    idInput += f.name + '\0';
    for (int shift = 0; shift < 32; shift += 8) idInput += static_cast<char>((length >> shift) & 0xFF);
    idInput.append(f.data.begin(), f.data.end());
  }
  writer.Finish({id.value_or(Hex(XXH3_128bits(idInput.data(), idInput.size()))), mainFile,
                 static_cast<uint8_t>(runDirect ? 1 : 0)});
  return out;
}

}  // namespace bookpack::testing
