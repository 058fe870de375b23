// The stub fuzzers' checks on their seeds, on the hostile shapes, and on the inputs kept under
// fuzz/stub/corpus/<target>/ (a crash once found, kept when its fault was mended), all under
// AddressSanitizer.
#include "fuzz/stub/StubChecks.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "fuzz/stub/StubSeeds.h"
#include "tests/support/StubImages.h"

namespace bookpack::fuzzing {
namespace {

// The keys must equal the target names in StubSeeds and the folder names in the corpus. A target
// added here also needs a seed and a kept input, or the tests below fail.
const std::map<std::string, Violations (*)(Input)> kChecks = {
    {"resource", CheckResourceSection},
    {"icon", CheckIconFile},
    {"version", CheckVersionResource},
    {"pe", CheckExecutable},
};

TEST(StubChecks, EverySeedPassesAndEveryTargetHasOne) {
  std::map<std::string, size_t> seen;
  for (const StubSeed& seed : StubSeeds({}, {})) {
    SCOPED_TRACE(seed.target + "/" + seed.name);
    ++seen[seed.target];
    // An unknown target stops the test here with its name in the trace, before at() would throw
    // for it.
    ASSERT_TRUE(kChecks.count(seed.target));
    EXPECT_EQ(kChecks.at(seed.target)(seed.bytes), Violations{});
  }
  // seen[target] creates a count of 0 for a target that had no seed, so the comparison fails for
  // it.
  for (const auto& [target, check] : kChecks) EXPECT_GE(seen[target], 1u) << target;
}

TEST(StubChecks, HostileShapesAreRefusedWithoutABrokenPromise) {
  // Only the first shape names std::pair; the other braces take their type from it. An empty
  // result means that the section was either refused with a reason or read within the bounds, as
  // CheckResourceSection accepts both.
  for (const auto& [names, languages] : {std::pair{4000, 4000}, {69, 1}, {1, 3000}}) {
    SCOPED_TRACE(std::to_string(names) + " names, " + std::to_string(languages) + " languages");
    EXPECT_EQ(CheckResourceSection(testsupport::SharedResourceTree(
                  static_cast<size_t>(names), static_cast<size_t>(languages), 4096)),
              Violations{});
  }
}

TEST(StubChecks, TheKeptCorpusPasses) {
  const std::filesystem::path corpus = QUIVO_STUB_FUZZ_CORPUS;
  for (const auto& [target, check] : kChecks) {
    size_t replayed = 0;
    // The iterator throws when a target has no folder, which fails the test as well.
    for (const auto& file : std::filesystem::directory_iterator(corpus / target)) {
      SCOPED_TRACE(file.path().string());
      std::ifstream in(file.path(), std::ios::binary);
      const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
      // A file that could not be opened also gives no bytes, so this keeps an unreadable input
      // from passing as a replayed one.
      ASSERT_FALSE(bytes.empty());
      EXPECT_EQ(check(bytes), Violations{});
      ++replayed;
    }
    EXPECT_GE(replayed, 1u) << "each target keeps the fault it was first given: " << target;
  }
}

}  // namespace
}  // namespace bookpack::fuzzing
