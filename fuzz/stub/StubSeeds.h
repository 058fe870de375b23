// The stub fuzzers' seeds: for each target, inputs that a sound stub, icon file or version
// resource gives, made by bookpack's own writers, and those taken from real stubs and icons
// when they are given (the Windows trees' launchers and their icon).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bookpack::fuzzing {

struct StubSeed {
  std::string target;  // "resource", "icon", "version" or "pe"
  std::string name;
  std::vector<unsigned char> bytes;
};

std::vector<StubSeed> StubSeeds(const std::vector<std::filesystem::path>& realStubs,
                                const std::vector<std::filesystem::path>& realIcons);

}  // namespace bookpack::fuzzing
