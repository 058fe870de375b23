// The progress bar's last line, and when it draws nothing at all.
#include "tools/bookpack/cli/ProgressBar.h"

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace bookpack {
namespace {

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

}  // namespace
}  // namespace bookpack
