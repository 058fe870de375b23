// Redraws only when the percentage changes, so the terminal sees at most a hundred lines.
#include "tools/bookpack/cli/ProgressBar.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace bookpack {
namespace {

bool StandardErrorIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

}  // namespace

ProgressBar::ProgressBar(int64_t total, bool quiet)
    : ProgressBar(total, quiet, stderr, StandardErrorIsTerminal()) {}

ProgressBar::ProgressBar(int64_t total, bool quiet, std::FILE* out, bool terminal)
    : out_(out), total_(total), shown_(!quiet && total >= kProgressThreshold && terminal) {}

// A run that stops early (an error, an interruption) still ends the bar's line, so that its
// message does not run on behind the bar.
ProgressBar::~ProgressBar() {
  // The bar is decoration on stderr: a failed write of it has nowhere to be reported.
  if (shown_ && lastPercent_ >= 0 && !finished_) (void)std::fputc('\n', out_);
}

void ProgressBar::Finish() {
  if (!shown_ || finished_) return;
  done_ = total_;
  Draw();
  (void)std::fputc('\n', out_);
  (void)std::fflush(out_);
  finished_ = true;
}

void ProgressBar::Advance(int64_t bytes) {
  done_ += bytes;
  if (shown_) Draw();
}

void ProgressBar::Draw() {
  const int percent = total_ > 0 ? static_cast<int>(done_ * 100 / total_) : 100;
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  constexpr int kWidth = 40;
  const int filled = percent * kWidth / 100;
  const std::string bar = std::string(filled, '#') + std::string(kWidth - filled, '.');
  (void)std::fprintf(out_, "\r[%s] %3d%%  %lld / %lld MiB", bar.c_str(), percent,
                     static_cast<long long>(done_ >> 20), static_cast<long long>(total_ >> 20));
  (void)std::fflush(out_);
}

}  // namespace bookpack
