// The errors that end a bookpack run with a message: a refused input (exit code 1) and an
// interruption by the user (the package being written is removed first).
#pragma once

#include <stdexcept>
#include <string>

namespace bookpack {

class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Interrupted : public std::runtime_error {
 public:
  explicit Interrupted(int exitCode)
      : std::runtime_error("interrupted; nothing was written"), exitCode_(exitCode) {}
  int ExitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

}  // namespace bookpack
