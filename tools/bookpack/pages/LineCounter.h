// Line and column of offsets into a page that mostly come in the page's order: counted on from
// the last one asked, so that a page's findings, and its scripts' places, cost one pass over it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

namespace bookpack {

class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}

  // Both from 1. A line ends at "\n", "\r\n" or a lone "\r", as the browser and a script's
  // parser count them, so that an inline script's own lines add up to the page's.
  std::pair<size_t, size_t> At(size_t offset) {
    offset = std::min(offset, text_.size());
    if (offset < at_) at_ = 0, line_ = 1, lineStart_ = 0;
    for (; at_ < offset; ++at_) {
      const char c = text_[at_];
      if (c == '\n' || (c == '\r' && (at_ + 1 >= text_.size() || text_[at_ + 1] != '\n'))) {
        ++line_;
        lineStart_ = at_ + 1;
      }
    }
    return {line_, offset - lineStart_ + 1};
  }

 private:
  std::string_view text_;
  size_t at_ = 0, line_ = 1, lineStart_ = 0;
};

}  // namespace bookpack
