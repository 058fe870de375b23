// What the page checks find: the kinds of finding, each with its stable name and usual
// impact, and a finding's place in the page or in one of its scripts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/bookpack/book/Findings.h"

namespace bookpack {

// Every kind of page finding. Its stable name for the JSON report, its usual impact and the
// line that explains it live in one table (PageFindings.cpp, kProblemTable); a new check adds
// its kind here and a row there.
enum class PageProblem {
  NoModeTag,         // no X-UA-Compatible meta tag
  ModeTagInComment,  // only inside a comment
  ModeTagTooLate,    // after a script, style sheet or other element the engine reads first
  OldMode,           // asks for a mode older than the newest
  Missing,           // refers to a file the book does not hold
  LetterCase,        // to a file of the book by another letter case
  Outside,           // to a file outside the book folder
  FromWeb,           // fetches a script, style sheet, image, frame or font from the web
  // The page's scripts (ScriptCheck.h); each stops the page, or the part a script draws, from
  // working in the reader's window, so all three break the page.
  ScriptSyntax,    // a script the engine cannot parse
  ModuleScript,    // <script type="module">, which the engine never runs
  BuiltinMissing,  // a script uses a built-in the engine lacks, and no earlier script provides
  Plugin,          // Flash, a Java applet or VBScript: content the engine has no player for
  ZoneComment,     // a "saved from url" comment that moves the page to another zone
  StyleFeature,    // a style sheet feature the engine does not know
};

// Stable names for the JSON report: "no-mode-tag", "missing", ...
std::string_view ProblemName(PageProblem problem);

// The impact a finding of this kind has unless the check knows better (a missing image
// degrades the page where a missing script breaks it).
Impact UsualImpact(PageProblem problem);

struct PageFinding {
  std::string page;       // the page or style sheet, named as in the book
  std::string reference;  // the address, script or file concerned; empty for the page itself
  PageProblem problem;
  std::string message;  // one line, naming the reference and what to do
  Impact impact = UsualImpact(problem);
  // Where, from 1: in the page, or for a script's finding in the script (an inline script's
  // in its page), which the message then names in words. 0 when there is no one place; a
  // column of 0 with a line when the parser knows only the line.
  size_t line = 0;
  size_t column = 0;
  size_t more = 0;  // further findings of this kind on this page, counted, not kept
};

// As a warning for build and verify: the page's findings of one kind group together.
Finding AsWarning(const PageFinding& finding);

}  // namespace bookpack
