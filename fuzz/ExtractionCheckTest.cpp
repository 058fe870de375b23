// The fuzzer's checks themselves (path resolution, the bounded source), the seed books, and a
// replay of the kept corpus under fuzz/corpus/.
#include "fuzz/ExtractionCheck.h"

#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "fuzz/SeedBooks.h"

namespace book::fuzzing {
namespace {

TEST(FolderEscape, NamesJoinedToTheBookFolder) {
  const std::string folder = std::string(kBookRoot) + "\\book";
  struct Case {
    const char* name;
    const char* why;  // empty: the target lies below (or is) the book folder
  };
  const Case cases[] = {
      {"index.html", ""},
      {"a\\b\\c.txt", ""},
      {"a/b\\c", ""},
      {"a\\\\b", ""},
      {"a\\.\\b", ""},
      {"a\\..\\b", ""},
      {"...\\x", ""},
      {"..x\\y..", ""},
      {"", ""},
      {".", ""},
      {"..\\book\\x", ""},
      {"..", "resolves outside the book folder"},
      {"..\\x", "resolves outside the book folder"},
      {"..\\bookish\\x", "resolves outside the book folder"},
      {"a\\..\\..\\x", "resolves outside the book folder"},
      {"a/../../x", "resolves outside the book folder"},
      {"..\\..\\..\\..\\..\\..\\x", "climbs above the root"},
      {"\\x", "is rooted"},
      {"/x", "is rooted"},
      {"\\\\server\\share\\x", "is rooted"},
      {"c:x", "names a drive or a stream"},
      {"a\\b:stream", "names a drive or a stream"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeFromFolder(folder, c.name), c.why) << '"' << c.name << '"';
  }
}

TEST(FolderEscape, ResolveComponents) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(ResolveComponents("C:\\a\\..\\b"), (Parts{"C:", "b"}));
  EXPECT_EQ(ResolveComponents("\\\\x//y\\.\\"), (Parts{"x", "y"}));
  EXPECT_EQ(ResolveComponents(""), Parts{});
  EXPECT_EQ(ResolveComponents("a\\..\\.."), std::nullopt);
}

TEST(BoundedSource, ReadsOutsideTheFileAreReportedAndAnsweredWithNothing) {
  const testing::Bytes file = testing::ToBytes("12345678");
  struct Case {
    int64_t pos;
    size_t count;
    bool inside;
  };
  const Case cases[] = {
      {0, 8, true},  {4, 4, true},   {8, 0, true},  {7, 1, true},
      {6, 4, false}, {-1, 1, false}, {9, 0, false}, {INT64_MAX, 1, false},
  };
  for (const Case& c : cases) {
    BoundedSource source(file);
    std::array<unsigned char, 8> buffer{};
    const size_t got = source.ReadAt(c.pos, buffer.data(), c.count);
    const std::string where = std::to_string(c.pos) + "+" + std::to_string(c.count);
    EXPECT_EQ(got, c.inside ? c.count : 0) << where;
    EXPECT_EQ(source.StrayReads().size(), c.inside ? 0U : 1U) << where;
    if (c.inside && c.count > 0) {
      EXPECT_EQ(buffer[0], file[static_cast<size_t>(c.pos)]) << where;
    }
  }
}

TEST(ExtractionCheck, SeedBooksAreExtractedWhole) {
  for (const SeedPackage& seed : SeedPackages()) {
    const ExtractionReport report = CheckExtraction(seed.bytes);
    EXPECT_EQ(report.outcome, ExtractionReport::Complete) << seed.name;
    EXPECT_EQ(report.entriesWritten, seed.entryCount) << seed.name;
    EXPECT_EQ(report.violations, std::vector<std::string>{}) << seed.name;
  }
}

// The kept corpus (fuzz/corpus: the inputs of the fuzzer's runs, minimised to those that reach
// code no other input reaches) and any input that once found a fault: every one of them must
// still be walked without a violation of the extraction rules.
TEST(FuzzRegressions, KeptInputsPassTheChecks) {
  const std::filesystem::path folder = QUIVO_FUZZ_CORPUS;
  size_t replayed = 0;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    ++replayed;
    std::ifstream in(item.path(), std::ios::binary);
    const testing::Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    const ExtractionReport report = CheckExtraction(bytes);
    EXPECT_EQ(report.violations, std::vector<std::string>{}) << item.path().filename();
  }
  EXPECT_GT(replayed, 0U) << "no kept inputs in " << folder;
}

}  // namespace
}  // namespace book::fuzzing
