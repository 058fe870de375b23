// The exclusion patterns: globs on the relative path, the defaults and hidden names.
#include "tools/bookpack/book/Exclusions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace bookpack {
namespace {

TEST(ExclusionsTest, GlobsOnTheRelativePath) {
  struct Case {
    std::string pattern;
    std::string path;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"*.psd", "cover.psd", true},
      {"*.psd", "images/art/cover.psd", true},
      {"*.psd", "cover.psd.html", false},
      {"drafts", "pages/drafts", true},
      {"drafts", "drafts.html", false},
      {"/drafts", "drafts", true},
      {"/drafts", "pages/drafts", false},
      {"drafts/", "drafts", true},
      {"images/*.png", "images/a.png", true},
      {"images/*.png", "images/art/a.png", false},
      {"images/**/*.png", "images/a.png", true},
      {"images/**/*.png", "images/art/x/a.png", true},
      {"pages/old/**", "pages/old/a/b.html", true},
      {"pages/old/**", "pages/older/b.html", false},
      {"page?.html", "page1.html", true},
      {"page?.html", "page10.html", false},
      {"img[0-9].png", "img7.png", true},
      {"img[!0-9].png", "img7.png", false},
      {"img[!0-9].png", "imgx.png", true},
      {"a*b", "a/b", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlobMatches(c.pattern, c.path), c.matches) << c.pattern << " on " << c.path;
  }
}

TEST(ExclusionsTest, DefaultsAndHiddenNames) {
  const Exclusions defaults({}, false);
  const Exclusions hidden({}, true);
  for (const char* junk : {".git", "pages/.svn", "CVS", ".DS_Store", "Thumbs.db", "THUMBS.DB",
                           "Desktop.ini", "index.html~", ".index.html.swp", "#a#", ".#a", "._a"}) {
    // With hidden names left out, a name such as .git would fail here for its dot alone; the same
    // name asked of `hidden` is what shows that the junk rule works by itself.
    EXPECT_TRUE(defaults.ReasonToLeaveOut(junk)) << junk;
    EXPECT_TRUE(hidden.ReasonToLeaveOut(junk)) << junk;  // junk stays out either way
  }
  // The dereference needs a reason to be present. .htaccess is hidden but not junk, so the flag
  // alone decides it.
  EXPECT_EQ(*defaults.ReasonToLeaveOut(".htaccess"), "hidden; --include-hidden keeps it");
  EXPECT_FALSE(hidden.ReasonToLeaveOut(".htaccess"));
  // Near misses: each holds part of a junk name, but not where it counts.
  for (const char* page : {"index.html", "pages/git.html", "thumbs.db.html", "a~b.html"}) {
    EXPECT_FALSE(defaults.ReasonToLeaveOut(page)) << page;
  }
}

}  // namespace
}  // namespace bookpack
