// A problem or warning found in a book or a package, with the entry (or part) it concerns and
// what a warning costs the reader; book/FindingReport.h tells them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bookpack {

// An error refuses the book (build) or names what the launcher refuses (verify); a warning
// is a book the launcher opens, but that the reader may not see as the publisher meant.
enum class Severity { Error, Warning };

// What a warning costs the reader. Breaks: the page, or a part the reader needs, cannot work
// in the reader's window (a script that does not run, a plug-in, a missing script or style
// sheet, anything fetched from the web, since books are read offline). Degrades: the page
// works but looks or behaves less well (an old document mode, a web font or image, a style
// sheet feature, a dead link, a letter-case difference).
enum class Impact { Breaks, Degrades };

struct Finding {
  Severity severity;
  std::string subject;  // an entry name, or the part of the package such as "header"
  std::string message;
  Impact impact = Impact::Degrades;  // of a warning
  // A stable name of the kind ("missing", "empty-file"): more than kShownOfOneKind of one
  // kind are printed as the first ones and a count. Empty: each is printed on its own.
  std::string_view kind = {};
  size_t more = 0;  // further findings of this kind on this subject, counted, not kept
};

using Findings = std::vector<Finding>;

// An error or a warning on one subject, of no particular kind: what most checks report.
inline Finding Error(std::string_view subject, std::string message) {
  return {Severity::Error, std::string(subject), std::move(message)};
}
inline Finding Warning(std::string_view subject, std::string message) {
  return {Severity::Warning, std::string(subject), std::move(message)};
}

// How many findings of each weight, each grouped finding counted with the ones it stands for.
struct FindingTally {
  size_t errors = 0;
  size_t breaks = 0;    // warnings that break a page
  size_t degrades = 0;  // warnings that only degrade one
};

inline FindingTally Tally(const Findings& findings) {
  FindingTally tally;
  for (const Finding& f : findings) {
    size_t& count = f.severity == Severity::Error ? tally.errors
                    : f.impact == Impact::Breaks  ? tally.breaks
                                                  : tally.degrades;
    count += 1 + f.more;
  }
  return tally;
}

inline bool HasErrors(const Findings& findings) {
  for (const Finding& f : findings) {
    if (f.severity == Severity::Error) return true;
  }
  return false;
}

}  // namespace bookpack
