// Notices a signal that would end the tool (on Linux SIGINT, SIGTERM, SIGHUP, SIGQUIT and the
// other outside signals; on Windows Ctrl+C, Ctrl+Break and the console being closed) while
// a package is written, so that the work can be asked to stop between two buffers and remove
// its half-written file instead of being killed in the middle.
#pragma once

#include <memory>

namespace bookpack {

class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // True once an interruption came.
  bool InterruptionCame();
  // The exit code a shell expects of a program so ended; meaningful once one came.
  int ExitCode() const { return exitCode_; }

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
  int exitCode_ = 0;
};

}  // namespace bookpack
