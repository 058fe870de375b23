// Finds the addresses a style sheet fetches: every url(...) and @import, outside comments,
// with CSS escapes decoded. A url( inside a string or a comment is no reference. Also finds
// the features the reader's engine does not know, so that it reads the sheet otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bookpack {

struct CssReference {
  std::string address;  // as the browser reads it: unquoted, escapes decoded, spaces trimmed
  bool import = false;  // an @import: a style sheet, not an image or a font
};

std::vector<CssReference> FindCssReferences(std::string_view css);

// What the engine skips: custom properties (var(--...)), @supports blocks, and the grid
// layout in the form later engines read (it knows only its own prefixed, older grid).
enum class CssFeature { CustomProperty, Supports, Grid };

struct CssFeatureUse {
  CssFeature feature;
  size_t offset;  // of its first use in the text
};

// The first use of each feature, in the order of the text; one pass over it.
std::vector<CssFeatureUse> FindCssFeatures(std::string_view css);

}  // namespace bookpack
