// The document mode a page asks the embedded browser for, with its X-UA-Compatible meta tag:
// without the tag, or with one the engine does not read or that asks for less than the
// newest, the page is shown as an old browser would.
#pragma once

#include <optional>
#include <string_view>

#include "tools/bookpack/pages/PageFindings.h"

namespace bookpack {

inline constexpr std::string_view kCompatibleMetaTag =
    "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">";

// The document mode of one page; nothing when the page asks for the newest mode in time.
// A page may begin with a byte order mark, and may be UTF-16.
std::optional<PageFinding> CheckDocumentMode(std::string_view pageName, std::string_view page);

// Whether the finding is one of the document mode's (a page in a frame takes its top page's).
bool IsModeProblem(PageProblem problem);

}  // namespace bookpack
