// The page checks and the name rules on hostile shapes, at 256 KiB and at 4 MiB: what they
// allocate and what they report must grow with the input (16 times), not with its square (256
// times); 40 times separates the two and leaves room for noise. Time is never measured here;
// bench/bookpack-hostile-pages.sh prints how long the same shapes take at 16 MiB.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include <gtest/gtest.h>

#include "tools/bookpack/book/FindingReport.h"
#include "tools/bookpack/book/Findings.h"
#include "tools/bookpack/book/NameRules.h"
#include "tools/bookpack/pages/PageChecks.h"

// Counts the bytes this test program allocates: the one measure of memory a test can compare
// at two sizes without depending on the machine.
namespace {
std::atomic<size_t> allocatedBytes{0};
}  // namespace

void* operator new(size_t size) {
  allocatedBytes += size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace bookpack {
namespace {

struct Cost {
  size_t allocated = 0;
  size_t reported = 0;  // bytes of the findings, as verify and list --json print them
};

struct Shape {
  std::string label;
  std::function<std::string(size_t)> page;  // a page of about the given size
  std::string name = "index.html";          // the page's name in the book
};

std::string Repeated(std::string_view unit, size_t size) {
  std::string out;
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  return out;
}

Cost CheckPage(const Shape& shape, size_t size) {
  const std::string text = shape.page(size);
  const std::vector<std::string> names = {shape.name};
  const size_t before = allocatedBytes;
  Cost cost;
  for (const PageFinding& f : CheckPages(names, [&](size_t) { return text; })) {
    cost.reported += FormatFinding(AsWarning(f)).size() + f.page.size() + f.reference.size();
  }
  cost.allocated = allocatedBytes - before;
  return cost;
}

Cost CheckNames(const std::function<std::vector<std::string>(size_t)>& names, size_t size) {
  const std::vector<std::string> book = names(size);
  const size_t before = allocatedBytes;
  Findings findings;
  for (const std::string& name : book) {
    for (Finding& f : CheckName(name)) findings.push_back(std::move(f));
  }
  for (Finding& f : CheckCollisions(book)) findings.push_back(std::move(f));
  Cost cost;
  for (const std::string& line : FormatFindings(findings)) cost.reported += line.size();
  cost.allocated = allocatedBytes - before;
  return cost;
}

constexpr size_t kSmall = size_t{256} << 10;
constexpr size_t kLarge = size_t{4} << 20;
constexpr double kBound = 40;

void ExpectLinear(const std::string& label, const Cost& small, const Cost& large) {
  SCOPED_TRACE(label);
  // A floor for each measure, so that a cost of almost nothing at both sizes is no ratio.
  const auto ratio = [](size_t large, size_t small) {
    return static_cast<double>(std::max<size_t>(large, 4096)) /
           static_cast<double>(std::max<size_t>(small, 4096));
  };
  EXPECT_LT(ratio(large.allocated, small.allocated), kBound)
      << small.allocated << " bytes allocated at 256 KiB, " << large.allocated << " at 4 MiB";
  EXPECT_LT(ratio(large.reported, small.reported), kBound)
      << small.reported << " bytes reported at 256 KiB, " << large.reported << " at 4 MiB";
}

const std::string kMode = "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">";

std::string DistinctMissingImages(size_t size) {
  std::string page = kMode;
  for (size_t i = 0; page.size() < size; ++i) page += "<img src=\"g" + std::to_string(i) + "\">";
  return page;
}

TEST(GrowthTest, PageChecksGrowWithThePageNotItsSquare) {
  const std::vector<Shape> shapes = {
      {"one tag of distinct attribute names",
       [](size_t n) {
         std::string page = "<p";
         for (size_t i = 0; page.size() < n; ++i) page += " a" + std::to_string(i);
         return page + ">";
       }},
      {"an attribute of \"&\" without \";\"",
       [](size_t n) { return "<img src=\"" + Repeated("&", n) + "\">"; }},
      {"an attribute of character references that never close",
       [](size_t n) { return "<img src=\"" + Repeated("&#x41&amp", n) + "\">"; }},
      {"many distinct missing images", DistinctMissingImages},
      {"many missing images on a page of a long name",
       [](size_t n) { return kMode + Repeated("<img src=\"gone.png\"><img src=x>", n); },
       std::string(100000, 'p') + ".html"},
      {"many missing images below a deep folder", DistinctMissingImages,
       Repeated("d\\", 1000) + "index.html"},
      {"unclosed comments, end tags and quotes",
       [](size_t n) { return Repeated("<!--<!x</3<p a=\"", n); }},
      {"a script of end tags that close nothing",
       [](size_t n) { return "<script>" + Repeated("</scrip</", n); }},
      {"style text of unclosed url( and comments",
       [](size_t n) { return "<style>" + Repeated("url(url(/*@import '", n) + "</style>"; }},
      {"style features in every attribute",
       [](size_t n) { return kMode + Repeated("<p style=\"color:var(--a);display:grid\">", n); }},
      {"plug-ins on every tag",
       [](size_t n) {
         return kMode + Repeated("<object data=\"a.swf\"></object><applet></applet>", n);
       }},
  };
  for (const Shape& shape : shapes) {
    ExpectLinear(shape.label, CheckPage(shape, kSmall), CheckPage(shape, kLarge));
  }
}

TEST(GrowthTest, NameFindingsGrowWithTheNameNotItsSquare) {
  struct NameShape {
    std::string label;
    std::function<std::vector<std::string>(size_t)> names;
  };
  const std::vector<NameShape> shapes = {
      {"a name of empty components",
       [](size_t n) { return std::vector<std::string>{Repeated("\\", n) + "x"}; }},
      {"a name of device names",
       [](size_t n) { return std::vector<std::string>{Repeated("con\\", n) + "x"}; }},
      {"a name of components ending in a dot",
       [](size_t n) { return std::vector<std::string>{Repeated("a.\\", n) + "x"}; }},
      {"a deep name beside a file of its folder's name",
       [](size_t n) {
         const std::string deep = Repeated("d\\", n);
         return std::vector<std::string>{deep + "x", deep.substr(0, deep.size() / 2 - 1)};
       }},
  };
  for (const NameShape& shape : shapes) {
    ExpectLinear(shape.label, CheckNames(shape.names, kSmall), CheckNames(shape.names, kLarge));
  }
}

}  // namespace
}  // namespace bookpack
