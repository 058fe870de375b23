// libFuzzer entry for the page checks: every input is a page, then the same bytes as a style
// sheet and as an entry name. A broken bound (more findings of one kind on one page than it
// keeps) is a crash, as is any fault the sanitizers see.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tools/bookpack/book/FindingReport.h"
#include "tools/bookpack/book/NameRules.h"
#include "tools/bookpack/pages/CssReferences.h"
#include "tools/bookpack/pages/DocumentMode.h"
#include "tools/bookpack/pages/PageChecks.h"

namespace {

void CheckBounded(const std::vector<bookpack::PageFinding>& findings) {
  std::map<std::pair<std::string, bookpack::PageProblem>, size_t> perPage;
  for (const bookpack::PageFinding& f : findings) {
    if (++perPage[{f.page, f.problem}] > bookpack::kShownOfOneKind) {
      std::fprintf(stderr, "page check: more than %zu findings of one kind on %s\n",
                   bookpack::kShownOfOneKind, f.page.c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A book with files in two folders, so that relative addresses resolve both ways.
  const std::vector<std::string> names = {"index.html", "pages\\a.html", "style\\b.css",
                                          "images\\c.png", "pages\\movie.swf"};
  CheckBounded(bookpack::CheckPages(names, [&](size_t) { return text; }));
  (void)bookpack::CheckDocumentMode("index.html", text);
  (void)bookpack::FindCssReferences(text);
  (void)bookpack::FindCssFeatures(text);
  if (!text.empty()) {
    (void)bookpack::CheckName(text);
    (void)bookpack::CheckCollisions(std::vector<std::string>{text, text + "\\x", "a"});
  }
  return 0;
}
