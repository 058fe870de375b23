// Redraws only when the percentage changes, so the terminal sees at most a hundred lines.
#include "ProgressBar.h"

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
    : total_(total),
      shown_(!quiet && total >= kProgressThreshold && StandardErrorIsTerminal()) {}

ProgressBar::~ProgressBar() {
  // The bar is decoration on stderr: a failed write of it has nowhere to be reported.
  if (shown_ && lastPercent_ >= 0) (void)std::fputc('\n', stderr);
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
  (void)std::fprintf(stderr, "\r[%s] %3d%%  %lld / %lld MiB", bar.c_str(), percent,
               static_cast<long long>(done_ >> 20), static_cast<long long>(total_ >> 20));
  (void)std::fflush(stderr);
}

}  // namespace bookpack
