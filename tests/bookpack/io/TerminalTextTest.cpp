// How names that the tool does not control reach a terminal: UTF-8 as it is, anything else
// escaped, never a line of its own.
#include "tools/bookpack/io/TerminalText.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace bookpack {
namespace {

TEST(TerminalTextTest, EscapesControlsAndBytesThatAreNotUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain\\name.html", "plain\\name.html"},
      {"\xc3\xb8-book.exe", "\xc3\xb8-book.exe"},  // UTF-8 stays as it is
      {"\xe6\x9b\xb8.html", "\xe6\x9b\xb8.html"},
      {"a\x1b[2Jb", "a\\x1B[2Jb"},
      {"bell\x07", "bell\\x07"},
      {"del\x7f", "del\\x7F"},
      {"c1\xc2\x9b"
       "31m",
       "c1\\xC2\\x9B31m"},                                    // the one-character CSI
      {"caf\xe9", "caf\\xE9"},                                // Latin-1, not UTF-8
      {"cut\xe6\x9b", "cut\\xE6\\x9B"},                       // a sequence cut short
      {"over\xc0\xaf", "over\\xC0\\xAF"},                     // an overlong "/"
      {"a.html\nerror: forged", "a.html\\x0Aerror: forged"},  // no line of its own
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(ForTerminal(text), shown) << shown;
}

}  // namespace
}  // namespace bookpack
