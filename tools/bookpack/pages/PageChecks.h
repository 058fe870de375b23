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

#include "tools/bookpack/pages/PageFindings.h"

namespace bookpack {

// Pages: .htm, .html, .xhtml; style sheets: .css (in any letter case).
bool IsPage(std::string_view name);
bool IsStyleSheet(std::string_view name);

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

}  // namespace bookpack
