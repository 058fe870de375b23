// The matcher is written here rather than taken from fnmatch(3): the Windows runtime has no
// fnmatch, and the same folder must give the same book on Linux and Windows, so both tools
// need the one matcher with the same rules.
#include "tools/bookpack/book/Exclusions.h"

#include <algorithm>
#include <unordered_set>

namespace bookpack {
namespace {

// Matches one component (or, with crossFolders, a run of components) against a pattern.
bool Match(std::string_view pattern, std::string_view text) {
  // The recursion ends here, and only a text used up together with its pattern matches: "draft"
  // does not match "drafts".
  if (pattern.empty()) return text.empty();
  // Must come before the test for a single "*", which would also accept the first star and then
  // stop at a "/".
  if (pattern.starts_with("**")) {
    std::string_view rest = pattern.substr(2);
    if (rest.starts_with("/")) {
      // "**/" matches zero or more whole folders.
      const std::string_view after = rest.substr(1);
      if (Match(after, text)) return true;
      for (size_t slash = text.find('/'); slash != std::string_view::npos;
           slash = text.find('/', slash + 1)) {
        if (Match(after, text.substr(slash + 1))) return true;
      }
      return false;
    }
    for (size_t i = 0; i <= text.size(); ++i) {
      if (Match(rest, text.substr(i))) return true;
    }
    return false;
  }
  const char p = pattern.front();
  if (p == '*') {
    for (size_t i = 0; i <= text.size(); ++i) {
      if (Match(pattern.substr(1), text.substr(i))) return true;
      if (i < text.size() && text[i] == '/') break;
    }
    return false;
  }
  if (text.empty()) return false;
  if (p == '?') return text.front() != '/' && Match(pattern.substr(1), text.substr(1));
  if (p == '[') {
    // The search starts at index 2, so a "]" directly after the "[" is a member of the set. With
    // no closing bracket the "[" is compared literally below; a "/" in the text also ends up there
    // and fails, so not even a negated set matches a separator.
    const size_t close = pattern.find(']', 2);
    if (close != std::string_view::npos && text.front() != '/') {
      std::string_view set = pattern.substr(1, close - 1);
      const bool negate = set.starts_with("!") || set.starts_with("^");
      if (negate) set.remove_prefix(1);
      bool found = false;
      for (size_t i = 0; i < set.size(); ++i) {
        // A range needs a character on both sides of the "-": "a-c" is taken in one step, while in
        // "a-" the dash stands for itself.
        if (i + 2 < set.size() && set[i + 1] == '-') {
          found = found || (text.front() >= set[i] && text.front() <= set[i + 2]);
          i += 2;
        } else {
          found = found || text.front() == set[i];
        }
      }
      return found != negate && Match(pattern.substr(close + 1), text.substr(1));
    }
  }
  return p == text.front() && Match(pattern.substr(1), text.substr(1));
}

std::string_view LastComponent(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Folds only A to Z, so the result does not depend on the locale; bytes of other letters in UTF-8
// must be equal.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool GlobMatches(std::string_view pattern, std::string_view relativePath) {
  if (pattern.starts_with("/"))
    pattern.remove_prefix(1);  // "/x": only at the top
  else if (pattern.find('/') == std::string_view::npos) {
    // Only the last component is compared, so "drafts" matches "a/drafts" but not
    // "a/drafts/x.htm". Files below such a folder stay out because a folder left out is not
    // entered.
    return Match(pattern, LastComponent(relativePath));
  }
  while (pattern.ends_with("/")) pattern.remove_suffix(1);
  return Match(pattern, relativePath);
}

const std::vector<DefaultExclusion>& DefaultExclusions() {
  static const std::vector<DefaultExclusion> kDefaults = {
      {".git", "version control"},       {".svn", "version control"},
      {".hg", "version control"},        {".bzr", "version control"},
      {"CVS", "version control"},        {"_darcs", "version control"},
      {".gitignore", "version control"}, {".gitattributes", "version control"},
      {".DS_Store", "system file"},      {"._*", "system file"},
      {"__MACOSX", "system file"},       {".Spotlight-V100", "system file"},
      {".Trashes", "system file"},       {".fseventsd", "system file"},
      {"Thumbs.db", "system file"},      {"ehthumbs.db", "system file"},
      {"desktop.ini", "system file"},    {"$RECYCLE.BIN", "system file"},
      {".directory", "system file"},     {"*~", "editor backup"},
      {"#*#", "editor backup"},          {".#*", "editor backup"},
      {".*.swp", "editor backup"},       {".*.swo", "editor backup"},
  };
  return kDefaults;
}

Exclusions::Exclusions(std::vector<std::string> userPatterns, bool includeHidden)
    : includeHidden_(includeHidden) {
  // The matcher has no escapes, so a "\\" can only be a folder separator written the way the
  // tool prints names.
  for (std::string& written : userPatterns) {
    std::string matched = written;
    std::replace(matched.begin(), matched.end(), '\\', '/');
    userPatterns_.push_back({std::move(written), std::move(matched)});
  }
  for (const DefaultExclusion& d : DefaultExclusions()) {
    // A view of a string literal, which lives as long as the program, so builtins_ needs no copy.
    const std::string_view pattern = d.pattern;
    builtins_.push_back({pattern, d.why, pattern.find_first_of("*?[") != std::string_view::npos});
  }
}

// The first reason found wins. The built-in list is asked before includeHidden_ is looked at, so
// .DS_Store stays out even when hidden files are kept.
std::optional<std::string> Exclusions::ReasonToLeaveOut(std::string_view relativePath) const {
  const std::string_view name = LastComponent(relativePath);
  // System files are named in any letter case on Windows (THUMBS.DB, Desktop.ini).
  for (const Builtin& b : builtins_) {
    // Letter case is ignored for exact names only; a built-in with a wildcard goes through Match,
    // which compares bytes.
    if (b.wildcard ? Match(b.pattern, name) : EqualsIgnoringCase(b.pattern, name)) return b.why;
  }
  for (const UserPattern& pattern : userPatterns_) {
    if (GlobMatches(pattern.matched, relativePath)) return "--exclude " + pattern.written;
  }
  if (!includeHidden_ && name.starts_with(".")) return "hidden; --include-hidden keeps it";
  return std::nullopt;
}

std::vector<std::string> Exclusions::UnusedPatterns(const std::vector<std::string>& reasons) const {
  const std::unordered_set<std::string> given(reasons.begin(), reasons.end());
  std::vector<std::string> out;
  for (const UserPattern& pattern : userPatterns_) {
    // Must build the same text as ReasonToLeaveOut, from written and not matched, or every pattern
    // would be reported as unused. A pattern whose files were all claimed by a built-in reason is
    // reported too.
    if (!given.contains("--exclude " + pattern.written)) out.push_back(pattern.written);
  }
  return out;
}

}  // namespace bookpack
