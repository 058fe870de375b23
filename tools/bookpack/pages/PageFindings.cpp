// One row per kind of finding keeps its name, impact and wording in one place.
#include "tools/bookpack/pages/PageFindings.h"

namespace bookpack {
namespace {

struct ProblemRow {
  PageProblem problem;
  std::string_view name;
  Impact impact;
  // The message names the place itself ("runs js\app.js, whose line 1, column 33 has ..."):
  // a script's place is in the script, which the page's line and column would not say.
  bool placedInWords = false;
};

// Every kind's JSON name and usual impact; kept in the order of the enumeration.
constexpr ProblemRow kProblemTable[] = {
    {PageProblem::NoModeTag, "no-mode-tag", Impact::Degrades},
    {PageProblem::ModeTagInComment, "mode-tag-in-comment", Impact::Degrades},
    {PageProblem::ModeTagTooLate, "mode-tag-too-late", Impact::Degrades},
    {PageProblem::OldMode, "old-mode", Impact::Degrades},
    {PageProblem::Missing, "missing", Impact::Degrades},  // a script or style sheet: breaks
    {PageProblem::LetterCase, "letter-case", Impact::Degrades},
    {PageProblem::Outside, "outside", Impact::Degrades},   // a script or style sheet: breaks
    {PageProblem::FromWeb, "from-web", Impact::Degrades},  // a script or style sheet: breaks
    {PageProblem::ScriptSyntax, "script-syntax", Impact::Breaks, true},
    {PageProblem::ModuleScript, "module-script", Impact::Breaks},
    {PageProblem::BuiltinMissing, "builtin-missing", Impact::Breaks, true},
    {PageProblem::Plugin, "plugin", Impact::Breaks},
    {PageProblem::ZoneComment, "zone-comment", Impact::Degrades},
    {PageProblem::StyleFeature, "style-feature", Impact::Degrades},
};

const ProblemRow& RowOf(PageProblem problem) { return kProblemTable[static_cast<size_t>(problem)]; }

}  // namespace

std::string_view ProblemName(PageProblem problem) { return RowOf(problem).name; }

Impact UsualImpact(PageProblem problem) { return RowOf(problem).impact; }

Finding AsWarning(const PageFinding& finding) {
  std::string message = finding.message;
  if (finding.line > 0 && !RowOf(finding.problem).placedInWords) {
    message += " (line " + std::to_string(finding.line) + ", column " +
               std::to_string(finding.column) + ")";
  }
  return {Severity::Warning,
          finding.page,
          std::move(message),
          finding.impact,
          ProblemName(finding.problem),
          finding.more};
}

}  // namespace bookpack
