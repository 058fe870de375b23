// How a caller of the library follows a long piece of work: the findings of the checks as soon
// as they are known (before a refusal ends the work), the bytes written so far, and whether the
// caller wants the work stopped. Every call has a default that does nothing, so a caller
// overrides only what it shows.
#pragma once

#include <cstdint>

#include "tools/bookpack/book/Findings.h"

namespace bookpack {

class WorkObserver {
 public:
  virtual ~WorkObserver() = default;
  // Every finding of the checks, once, before anything is written.
  virtual void Checked(const Findings& findings) { (void)findings; }
  // done of total bytes; the last call, once the work is complete, has done == total.
  virtual void Progress(int64_t done, int64_t total) { (void)done, (void)total; }
  // Asked between two buffers: true ends the work with Interrupted, the partial output removed.
  virtual bool ShouldStop() { return false; }
};

}  // namespace bookpack
