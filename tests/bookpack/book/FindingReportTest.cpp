// How build and verify print their findings: errors first, then what breaks, then what
// degrades; a few of one kind and a count; and the closing count of each severity.
#include "tools/bookpack/book/FindingReport.h"

#include <gtest/gtest.h>

#include "tools/bookpack/book/Findings.h"

namespace bookpack {
namespace {

// `more` is the number of further findings this one stands for beyond itself. `kind` is only a
// view, so callers pass literals, which outlive the finding.
Finding Breaks(std::string subject, std::string_view kind = {}, size_t more = 0) {
  return {Severity::Warning, std::move(subject), "b", Impact::Breaks, kind, more};
}
Finding Degrades(std::string subject, std::string_view kind = {}, size_t more = 0) {
  return {Severity::Warning, std::move(subject), "d", Impact::Degrades, kind, more};
}
// Impact, kind and count stay at their defaults; the printed line takes its "error" label from the
// severity.
Finding Error(std::string subject) { return {Severity::Error, std::move(subject), "e"}; }

TEST(FindingsTest, ErrorsFirstThenWhatBreaksAFewOfEachKindAndACount) {
  struct Case {
    std::string label;
    Findings findings;
    std::vector<std::string> lines;
  };
  // Of five "missing" findings, 1, 2 and 3 are printed and 4 and 5 become "2 more", placed right
  // after the third and so before y. A finding's own count forces that line even below three: p
  // carries 40 and q none, so "40 more" follows q, the last one shown.
  const std::vector<Case> cases = {
      {"by severity, each in the order found",
       {Degrades("a"), Breaks("b"), Error("c"), Degrades("d"), Error("e")},
       {"error: c: e", "error: e: e", "breaks: b: b", "degrades: a: d", "degrades: d: d"}},
      {"three of a kind and a count, after the third",
       {Degrades("1", "missing"), Degrades("2", "missing"), Degrades("x"), Degrades("3", "missing"),
        Degrades("4", "missing"), Degrades("5", "missing"), Degrades("y", "letter-case")},
       {"degrades: 1: d", "degrades: 2: d", "degrades: x: d", "degrades: 3: d",
        "degrades: ... and 2 more findings of this kind (missing)", "degrades: y: d"}},
      {"a page's own count of what it did not keep",
       {Breaks("p", "missing", 40), Breaks("q", "missing")},
       {"breaks: p: b", "breaks: q: b", "breaks: ... and 40 more findings of this kind (missing)"}},
      {"one more",
       {Degrades("1", "k"), Degrades("2", "k"), Degrades("3", "k"), Degrades("4", "k")},
       {"degrades: 1: d", "degrades: 2: d", "degrades: 3: d",
        "degrades: ... and 1 more finding of this kind (k)"}},
      {"the same kind in two severities is counted in each",
       {Breaks("1", "missing"), Degrades("2", "missing")},
       {"breaks: 1: b", "degrades: 2: d"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFindings(c.findings), c.lines) << c.label;
  }
}

TEST(FindingsTest, TheLastLineCountsEachSeverityAndSaysWhenTheMainPageBreaks) {
  struct Case {
    Findings findings;
    std::string line;
  };
  // The message has two halves around a semicolon, because the closing line quotes only the part
  // before it and drops the advice.
  Finding mainBroken = Breaks("index.html");
  mainBroken.message = "<script type=\"module\"> is never run; give the engine a script it runs";
  // A warning counts as itself plus its `more`: p.html with 2 gives 3 warnings, all under breaks.
  // It adds no sentence about readers, since it is not the main page. In the last case the
  // degrading finding on index.html comes first, yet the breaking one is quoted.
  const std::vector<Case> cases = {
      {{}, "0 problems, 0 warnings"},
      {{Degrades("a")}, "0 problems, 1 warning (breaks: 0, degrades: 1)"},
      {{Error("a"), Breaks("p.html", "k", 2)}, "1 problem, 3 warnings (breaks: 3, degrades: 0)"},
      {{Degrades("index.html"), mainBroken},
       "0 problems, 2 warnings (breaks: 1, degrades: 1); readers will see a blank or broken book: "
       "on its main page index.html, <script type=\"module\"> is never run"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindingCounts(c.findings, "index.html"), c.line);
}

TEST(FindingsTest, ALongNameIsShownByItsStartAndLength) {
  EXPECT_EQ(ShortName("pages\\a.html"), "pages\\a.html");
  // The first 80 characters are kept and the length given is that of the whole name, 40000 + 1.
  const std::string shown = ShortName(std::string(40000, '\\') + "x");
  EXPECT_EQ(shown, std::string(80, '\\') + "... (a name of 40001 characters)");
  // Formatting shortens the subject itself, so callers can pass a name of any length.
  EXPECT_EQ(FormatFinding(Error(std::string(500, 'n'))),
            "error: " + std::string(80, 'n') + "... (a name of 500 characters): e");
}

}  // namespace
}  // namespace bookpack
