// Notices the user's interruption (SIGINT or SIGTERM on Linux, Ctrl+C or Ctrl+Break on
// Windows) while a package is written, so that the work loop can stop between two buffers and
// remove its half-written file instead of being killed in the middle.
#pragma once

#include <memory>

namespace bookpack {

class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // Throws Interrupted (with the exit code a shell expects) once an interruption came.
  void ThrowIfInterrupted();

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace bookpack
