// Reads a book's pages and style sheets as the embedded browser will on the reader's machine:
// the document mode each page asks for, whether every file a page or style sheet refers to is
// in the book, under that exact name, and not fetched from the web, and what the engine does
// not run (scripts it cannot parse, module scripts, built-ins it lacks, plug-ins, VBScript) or
// reads otherwise (style sheet features). Each finding says
// whether it breaks the page in the reader's window or degrades it.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/bookpack/book/Findings.h"

namespace bookpack {

// Every kind of page finding. Its stable name for the JSON report, its usual impact and the
// line that explains it live in one table (PageChecks.cpp, kProblemTable); a new check adds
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

inline constexpr std::string_view kCompatibleMetaTag =
    "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">";

// Pages: .htm, .html, .xhtml; style sheets: .css (in any letter case).
bool IsPage(std::string_view name);
bool IsStyleSheet(std::string_view name);

// The document mode of one page; nothing when the page asks for the newest mode in time.
// A page may begin with a byte order mark, and may be UTF-16.
std::optional<PageFinding> CheckDocumentMode(std::string_view pageName, std::string_view page);

// How much of one page or style sheet the checks read: far more than any real page, and a
// bound on memory for a book that names a huge file ".html".
inline constexpr size_t kPageReadLimit = size_t{16} * 1024 * 1024;

// The text of the book file names[index], up to kPageReadLimit bytes.
using BookFileReader = std::function<std::string(size_t index)>;

// Every page's document mode, every reference of the book's pages and style sheets and the
// scripts each page runs, the files of the book being `names` ("\"-separated), with the
// plug-ins and style sheet features the engine does not run. Pages and style sheets are read
// once each, and each script file once; a finding repeated on one page is reported once, and
// of more than kShownOfOneKind of one kind on one page the first ones are kept and the rest
// counted in the last one's `more`. A page shown in a frame takes its top page's document mode, and
// an HTML fragment (no html, head, body or other element of a whole page; a script loads it into a
// page) has none and names files that its script may rewrite: neither gets a mode finding, nor a
// fragment a missing-file one. Scripts' own loads are not followed. emptyFiles: files of the book
// folder left out for being empty, which a reference's finding names as such.
std::vector<PageFinding> CheckPages(std::span<const std::string> names, const BookFileReader& read,
                                    std::span<const std::string> emptyFiles = {});

// As a warning for build and verify: the page's findings of one kind group together.
Finding AsWarning(const PageFinding& finding);

}  // namespace bookpack
