// Finds the addresses a style sheet fetches: every url(...) and @import, outside comments,
// with CSS escapes decoded. A url( inside a string or a comment is no reference.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bookpack {

struct CssReference {
  std::string address;  // as the browser reads it: unquoted, escapes decoded, spaces trimmed
  bool import = false;  // an @import: a style sheet, not an image or a font
};

std::vector<CssReference> FindCssReferences(std::string_view css);

}  // namespace bookpack
