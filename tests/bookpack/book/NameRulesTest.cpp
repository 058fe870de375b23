// The name rules one by one: which names Windows or the launcher would trip on, and which
// near misses are fine.
#include "tools/bookpack/book/NameRules.h"

#include <gtest/gtest.h>

namespace bookpack {
namespace {

size_t ErrorCount(const Findings& findings) {
  size_t n = 0;
  for (const Finding& f : findings) n += f.severity == Severity::Error;
  return n;
}

TEST(NameRulesTest, ReservedDeviceNames) {
  for (const char* name :
       {"CON", "con", "Prn", "AUX.txt", "nul.tar.gz", "COM1", "com9.log", "LPT1", "lpt9",
        "CON .txt", "COM0", "lpt0.txt", "CONIN$", "conout$.html", "nul.", "aux . ", "prn:x",
        // the superscript digits, as a single-byte code page and as UTF-8 carry them
        "COM\xB9.txt", "LPT\xB2", "com\xB3", "COM\xC2\xB9.txt", "lpt\xC2\xB2", "LPT\xC2\xB3 .x",
        // a dotless i in UTF-8 stands for I
        "CON\xC4\xB1N$"}) {
    EXPECT_TRUE(IsReservedDeviceName(name)) << name;
  }
  for (const char* name : {"CONSOLE", "icon", "COM", "LPT10", "com1x", "aux_", "xnul", "CONIN",
                           "COM\xBC", "COM\xC2\xBC", "COM\xC2", "COM\xB9\xB9", "con\xFF"}) {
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
      {"pages\\CONOUT$.html", 1},
      {"lpt0\\x.html", 1},
      {"COM\xB9.txt", 2},  // a byte outside printable ASCII, and a device name
      {"end.", 1},
      {"end \\x", 1},
      {"..", 1},  // a ".." component; not counted again as ending in a dot
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorCount(CheckName(c.name)), c.errors) << "\"" << c.name << "\"";
  }
}

// The launcher extracts any depth: a deep name says nothing to the publisher.
TEST(NameRulesTest, DeepNamesAreNoFinding) {
  EXPECT_TRUE(CheckName("a\\b\\c\\d\\e\\f\\g.html").empty());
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
