// The pieces of the tool's own output: how names reach a terminal, the progress bar's last
// line, and the exclusion patterns.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tools/bookpack/Exclusions.h"
#include "tools/bookpack/ProgressBar.h"
#include "tools/bookpack/TerminalText.h"

namespace bookpack {
namespace {

TEST(TerminalTextTest, EscapesControlsAndBytesThatAreNotUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain\\name.html", "plain\\name.html"},
      {"\xc3\xb8-book.exe", "\xc3\xb8-book.exe"},  // UTF-8 stays as it is
      {"\xe6\x9b\xb8.html", "\xe6\x9b\xb8.html"},
      {"a\x1b[2Jb", "a\\x1B[2Jb"},
      {"bell\x07", "bell\\x07"},
      {"del\x7f", "del\\x7F"},
      {"c1\xc2\x9b"
       "31m",
       "c1\\xC2\\x9B31m"},                                    // the one-character CSI
      {"caf\xe9", "caf\\xE9"},                                // Latin-1, not UTF-8
      {"cut\xe6\x9b", "cut\\xE6\\x9B"},                       // a sequence cut short
      {"over\xc0\xaf", "over\\xC0\\xAF"},                     // an overlong "/"
      {"a.html\nerror: forged", "a.html\\x0Aerror: forged"},  // no line of its own
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(ForTerminal(text), shown) << shown;
}

struct FileCloser {
  void operator()(std::FILE* f) const { (void)std::fclose(f); }
};

std::string Drawn(std::FILE* file) {
  std::rewind(file);
  std::string out;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    out.push_back(static_cast<char>(c));
  return out;
}

// The bar counts data bytes only, while its total holds the package's headers too; the last
// line must still say 100 % and end, so that the summary starts a line of its own.
TEST(ProgressBarTest, FinishShowsAllAndEndsTheLine) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
  ASSERT_TRUE(file);
  {
    ProgressBar bar(kProgressThreshold + 1000, false, file.get(), true);
    bar.Advance(kProgressThreshold / 2);
    bar.Advance(kProgressThreshold / 2);
    EXPECT_EQ(Drawn(file.get()).find("100%"), std::string::npos);
    bar.Finish();
  }
  const std::string drawn = Drawn(file.get());
  EXPECT_NE(drawn.find("\r[########################################] 100%"), std::string::npos)
      << drawn;
  EXPECT_EQ(drawn.back(), '\n');
  EXPECT_EQ(drawn.find('\n'), drawn.size() - 1) << drawn;  // one line break, at the end
}

TEST(ProgressBarTest, SilentWhenQuietSmallOrNotATerminal) {
  for (const auto& [total, quiet, terminal] :
       {std::tuple{kProgressThreshold, true, true}, std::tuple{kProgressThreshold - 1, false, true},
        std::tuple{kProgressThreshold, false, false}}) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
    ProgressBar bar(total, quiet, file.get(), terminal);
    bar.Advance(total);
    bar.Finish();
    EXPECT_EQ(Drawn(file.get()), "");
  }
}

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
    EXPECT_TRUE(defaults.ReasonToLeaveOut(junk)) << junk;
    EXPECT_TRUE(hidden.ReasonToLeaveOut(junk)) << junk;  // junk stays out either way
  }
  EXPECT_EQ(*defaults.ReasonToLeaveOut(".htaccess"), "hidden; --include-hidden keeps it");
  EXPECT_FALSE(hidden.ReasonToLeaveOut(".htaccess"));
  for (const char* page : {"index.html", "pages/git.html", "thumbs.db.html", "a~b.html"}) {
    EXPECT_FALSE(defaults.ReasonToLeaveOut(page)) << page;
  }
}

}  // namespace
}  // namespace bookpack
