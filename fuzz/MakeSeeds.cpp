// Writes the package fuzzer's seed books into a folder, one file each, replacing what was there;
// and, when asked, the smallest launcher bookpack accepts, onto which the book audit fuzzer's
// seeds are built by bookpack itself.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/SeedBooks.h"
#include "tests/bookpack/ExpectedPackage.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    (void)std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [LAUNCHER_FILE]\n", argv[0]);
    return 2;
  }
  if (argc == 3) {
    const book::testing::Bytes launcher = bookpack::testing::MinimalLauncher();
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(launcher.data()),
              static_cast<std::streamsize>(launcher.size()));
    if (!out) {
      (void)std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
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
