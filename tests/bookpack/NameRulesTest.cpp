// The name rules one by one: which names Windows or the launcher would trip on, and which
// near misses are fine.
#include <gtest/gtest.h>

#include "tools/bookpack/NameRules.h"

namespace bookpack {
namespace {

size_t ErrorCount(const Findings& findings) {
  size_t n = 0;
  for (const Finding& f : findings) n += f.severity == Severity::Error;
  return n;
}

TEST(NameRulesTest, ReservedDeviceNames) {
  for (const char* name : {"CON", "con", "Prn", "AUX.txt", "nul.tar.gz", "COM1", "com9.log", "LPT1",
                           "lpt9", "CON .txt"}) {
    EXPECT_TRUE(IsReservedDeviceName(name)) << name;
  }
  for (const char* name : {"CONSOLE", "icon", "COM", "COM0", "LPT10", "com1x", "aux_", "xnul"}) {
    EXPECT_FALSE(IsReservedDeviceName(name)) << name;
  }
}

TEST(NameRulesTest, EachBrokenRuleIsOneError) {
  const std::string atLimit(kMaxNameLength, 'a');
  struct Case {
    std::string name;
    size_t errors;
  };
  const std::vector<Case> cases = {
      {"index.html", 0},
      {"pages\\chapter 1.html", 0},
      {"a\\b\\c.png", 0},
      {atLimit, 0},
      {atLimit + "a", 1},
      // 199 characters fit below "<id>\" but not below the "<id>.1\" of a second reader.
      {std::string(199, 'b'), 1},
      {"", 1},
      {"..\\x", 1},
      {"a\\..\\x", 1},
      {"a/..\\x", 3},  // ".." with "/" as separator, the "/" itself, "a/.." ending in a dot
      {"\\x", 2},      // rooted, and an empty first component
      {"c:\\x", 1},
      {"a<b", 1},
      {"a>b", 1},
      {"a\"b", 1},
      {"a|b", 1},
      {"a?b", 1},
      {"a*b", 1},
      {"tab\tname", 1},
      {"caf\xe9", 1},
      {"a\\\\b", 1},
      {"pages\\nul.html", 1},
      {"end.", 1},
      {"end \\x", 1},
      {"..", 1},  // a ".." component; not counted again as ending in a dot
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorCount(CheckName(c.name)), c.errors) << "\"" << c.name << "\"";
  }
}

TEST(NameRulesTest, DeepNamesOnlyWarn) {
  const Findings findings = CheckName("a\\b\\c\\d.html");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].severity, Severity::Warning);
}

TEST(NameRulesTest, CollisionsAsWindowsWouldSeeThem) {
  const std::vector<std::string> clean = {"a.html", "b\\a.html", "B2\\x"};
  EXPECT_TRUE(CheckCollisions(clean).empty());
  const std::vector<std::string> byCase = {"Index.html", "index.HTML"};
  EXPECT_EQ(CheckCollisions(byCase).size(), 1u);
  const std::vector<std::string> fileAndFolder = {"pages", "Pages\\one.html"};
  EXPECT_EQ(CheckCollisions(fileAndFolder).size(), 1u);
  const std::vector<std::string> twice = {"a", "a"};
  ASSERT_EQ(CheckCollisions(twice).size(), 1u);
  EXPECT_NE(CheckCollisions(twice)[0].message.find("appears twice"), std::string::npos);
}

// A page main file is read by the page checks like every other page (PageChecksTest).
TEST(NameRulesTest, MainFileWarnings) {
  EXPECT_TRUE(CheckMainFile("index.html", true).empty());
  EXPECT_TRUE(CheckMainFile("book.opf", false).empty());
  EXPECT_EQ(CheckMainFile("book.OPF", true).size(), 1u);
  EXPECT_TRUE(CheckMainFile("movie.swf", true).empty());
}

}  // namespace
}  // namespace bookpack
