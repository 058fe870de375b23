// What a book folder holds that is not the book: version-control folders, the files that
// systems and editors leave beside a publisher's pages, hidden files, and whatever the
// publisher names with --exclude. Such files are left out and listed, never shipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bookpack {

// Glob on a "/"-separated relative path: "*" and "?" stay within one component, "**"
// crosses folders, "[...]" is a set ("[!...]" its complement). A pattern without "/" is
// matched against every component, so "*.psd" leaves out such files at any depth and
// "drafts" leaves out every file or folder of that name.
bool GlobMatches(std::string_view pattern, std::string_view relativePath);

class Exclusions {
 public:
  Exclusions(std::vector<std::string> userPatterns, bool includeHidden);

  // Why the file or folder at this "/"-separated relative path is left out, or nothing.
  // A folder that is left out is not entered.
  std::optional<std::string> ReasonToLeaveOut(std::string_view relativePath) const;

  // The --exclude patterns, as the publisher wrote them, that none of these reasons names:
  // patterns that left nothing out (a mistyped one, most often).
  std::vector<std::string> UnusedPatterns(const std::vector<std::string>& reasons) const;

 private:
  // The built-in list with each pattern's kind found once: the question is asked for every
  // file of the book.
  struct Builtin {
    std::string_view pattern;
    const char* why;
    bool wildcard;
  };
  std::vector<Builtin> builtins_;
  struct UserPattern {
    std::string written;  // as given, for the reasons: "pages\\old\\**"
    std::string matched;  // with "\\" read as "/", as bookpack prints paths with "\\"
  };
  std::vector<UserPattern> userPatterns_;
  bool includeHidden_;
};

// The built-in list, for the documentation and --help: pattern and why.
struct DefaultExclusion {
  const char* pattern;
  const char* why;
};
const std::vector<DefaultExclusion>& DefaultExclusions();

}  // namespace bookpack
