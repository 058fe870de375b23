// A problem or warning found in a book or a package, with the entry (or part) it concerns, and
// how build, verify and list tell them: what a warning costs the reader, grouped by kind.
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

inline bool HasErrors(const Findings& findings) {
  for (const Finding& f : findings) {
    if (f.severity == Severity::Error) return true;
  }
  return false;
}

// "breaks" or "degrades", as the report and the JSON name them.
std::string_view ImpactName(Impact impact);

// "error: SUBJECT: MESSAGE", "breaks: ..." or "degrades: ...", one line; a long subject in
// its short form.
std::string FormatFinding(const Finding& finding);

// How a report names a long entry name: its start and its length, so that a name of many
// thousand components costs a line, not a page, per finding.
std::string ShortName(std::string_view name);

inline constexpr size_t kShownOfOneKind = 3;

// The lines a report prints: errors first, then what breaks, then what degrades, each in the
// order found; of more than kShownOfOneKind findings of one kind, the first ones and a line
// with the count of the rest.
std::vector<std::string> FormatFindings(const Findings& findings);

// "2 problems, 3 warnings (breaks: 1, degrades: 2)", "0 problems, 1 warning (degrades: 1)",
// and when a finding breaks the main page, what the reader will see and why.
std::string FindingCounts(const Findings& findings, std::string_view mainFile);

// "1 warning", "3 warnings": the count and the noun, singular for one.
std::string Counted(size_t count, std::string_view singular, std::string_view plural);

}  // namespace bookpack
