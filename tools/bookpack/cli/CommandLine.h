// The command line as the publisher typed it: in UTF-8 on every system (Windows hands a
// program its arguments in the ANSI code page unless it asks for the wide command line,
// which turns "ø-book.exe" into another name), and with a suggestion for a mistyped word.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bookpack {

// argv[0] and the arguments, each in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// While it lives, the Windows console shows the tool's UTF-8 output as UTF-8; nothing to do
// elsewhere.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
#ifdef _WIN32
  unsigned previous_ = 0;
#endif
};

// The candidate nearest to word when it is near enough to be a typo, or empty.
std::string Nearest(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace bookpack
