// Writes the fuzzer's seed books into a folder, one file each, replacing what was there.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/SeedBooks.h"

// Writes each book from SeedPackages to a file named after the seed. The output folder is first
// deleted with everything in it, so it must hold nothing else of value. Wrong usage exits with 2,
// a failed write with 1.
int main(int argc, char** argv) {
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const book::fuzzing::SeedPackage& seed : book::fuzzing::SeedPackages()) {
    std::ofstream out(folder / seed.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()),
              static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      (void)std::fprintf(stderr, "cannot write %s\n", (folder / seed.name).c_str());
      return 1;
    }
  }
  return 0;
}
