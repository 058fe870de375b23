// A one-line progress bar on standard error for books large enough to keep a publisher
// waiting; silent when standard error is not a terminal or when asked to be quiet.
#pragma once

#include <cstdint>
#include <cstdio>

namespace bookpack {

// Books smaller than this are written before a bar would be worth seeing.
inline constexpr int64_t kProgressThreshold = int64_t{4} * 1024 * 1024;

class ProgressBar {
 public:
  ProgressBar(int64_t total, bool quiet);
  // For tests: draw on `out` as if it were a terminal when `terminal` is set.
  ProgressBar(int64_t total, bool quiet, std::FILE* out, bool terminal);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Advance(int64_t bytes);
  // The work is done: shows 100 % and ends the line, so what is printed next starts on a
  // line of its own. The bytes counted need not reach the total (headers are not counted).
  void Finish();

 private:
  void Draw();

  std::FILE* out_;
  int64_t total_;
  int64_t done_ = 0;
  int lastPercent_ = -1;
  bool shown_;
  bool finished_ = false;
};

}  // namespace bookpack
