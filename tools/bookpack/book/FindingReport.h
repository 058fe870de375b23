// How build, verify and list tell findings: a line each, grouped by what they cost the reader,
// a few of one kind and a count, and the closing count of each severity.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/bookpack/book/Findings.h"

namespace bookpack {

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
