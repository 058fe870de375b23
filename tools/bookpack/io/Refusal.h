// The errors that end a bookpack run with a message: a refused input and an interruption
// asked for by the caller (the package being written is removed first).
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
  Interrupted() : std::runtime_error("interrupted; nothing was written") {}
};

}  // namespace bookpack
