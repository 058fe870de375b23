// The signals are blocked while the watch lives and collected by polling, so no handler and
// no shared flag are needed: a pending SIGINT or SIGTERM is taken with sigtimedwait.
#include <csignal>
#include <ctime>

#include "InterruptWatch.h"
#include "Refusal.h"

namespace bookpack {

struct InterruptWatch::Saved {
  sigset_t watched;
  sigset_t previous;
};

InterruptWatch::InterruptWatch() : saved_(std::make_unique<Saved>()) {
  sigemptyset(&saved_->watched);
  sigaddset(&saved_->watched, SIGINT);
  sigaddset(&saved_->watched, SIGTERM);
  sigprocmask(SIG_BLOCK, &saved_->watched, &saved_->previous);
}

InterruptWatch::~InterruptWatch() { sigprocmask(SIG_SETMASK, &saved_->previous, nullptr); }

void InterruptWatch::ThrowIfInterrupted() {
  const timespec noWait{0, 0};
  const int signal = sigtimedwait(&saved_->watched, nullptr, &noWait);
  if (signal > 0) throw Interrupted(128 + signal);
}

}  // namespace bookpack
