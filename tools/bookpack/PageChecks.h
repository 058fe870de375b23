// Reads a book's pages and style sheets as the embedded browser will on the reader's machine:
// the document mode each page asks for, and whether every file a page or style sheet refers
// to is in the book, under that exact name, and not fetched from the web.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/bookpack/Findings.h"

namespace bookpack {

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
  ModuleScript,    // a module script, which the engine never runs
  BuiltinMissing,  // a script uses a built-in the engine lacks, and no earlier script provides
};

// Stable names for the JSON report: "no-mode-tag", "missing", ...
std::string_view ProblemName(PageProblem problem);

struct PageFinding {
  std::string page;       // the page or style sheet, named as in the book
  std::string reference;  // the address as written; empty for the document mode
  PageProblem problem;
  std::string message;  // one line, naming the reference and what to do
  size_t line = 0;      // in the reference (a script) or the page; 0 when there is none
  size_t column = 0;    // 0 when not known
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

// Every page's document mode, every reference of the book's pages and style sheets, and the
// scripts each page runs, the files of the book being `names` ("\"-separated). Pages and style
// sheets are read once each, and each script file once; a finding repeated on one page is
// reported once.
std::vector<PageFinding> CheckPages(std::span<const std::string> names, const BookFileReader& read);

// As a warning line for build and verify.
Finding AsWarning(const PageFinding& finding);

}  // namespace bookpack
