// A one-line progress bar on standard error for books large enough to keep a publisher
// waiting; silent when standard error is not a terminal or when asked to be quiet.
#pragma once

#include <cstdint>

namespace bookpack {

// Books smaller than this are written before a bar would be worth seeing.
inline constexpr int64_t kProgressThreshold = int64_t{4} * 1024 * 1024;

class ProgressBar {
 public:
  ProgressBar(int64_t total, bool quiet);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Advance(int64_t bytes);

 private:
  void Draw();

  int64_t total_;
  int64_t done_ = 0;
  int lastPercent_ = -1;
  bool shown_;
};

}  // namespace bookpack
