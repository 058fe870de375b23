// Writes the stub fuzzers' seeds into OUTPUT_FOLDER/<target>/, replacing what was there:
//   make_stub_seeds OUTPUT_FOLDER [--stub STUB.exe]... [--icon FILE.ico]...
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>

#include "fuzz/stub/StubSeeds.h"

int main(int argc, char** argv) {
  // Options come in pairs, so a valid argc is even: a folder plus "--stub a.exe" makes 4, while a
  // "--stub" left without its file makes 3 and ends in the usage text. This is also what lets the
  // loop read argv[i + 1].
  if (argc < 2 || argc % 2 != 0) {
    (void)std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--stub FILE]... [--icon FILE]...\n",
                       argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::vector<std::filesystem::path> stubs, icons;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--stub") == 0) {
      stubs.emplace_back(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--icon") == 0) {
      icons.emplace_back(argv[i + 1]);
    } else {
      (void)std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  try {
    // The options are all parsed by now, so a mistyped one returns 2 with the old seeds still in
    // place. StubSeeds reads the given stubs and icons only after this removal, so those files
    // must lie outside the folder.
    std::filesystem::remove_all(folder);
    for (const bookpack::fuzzing::StubSeed& seed : bookpack::fuzzing::StubSeeds(stubs, icons)) {
      std::filesystem::create_directories(folder / seed.target);
      std::ofstream out(folder / seed.target / seed.name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                static_cast<std::streamsize>(seed.bytes.size()));
      if (!out) {
        (void)std::fprintf(stderr, "cannot write %s\n", (folder / seed.target / seed.name).c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    (void)std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
