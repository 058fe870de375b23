// The signals are blocked while the watch lives and collected by polling, so no handler and
// no shared flag are needed: a pending signal is taken with sigtimedwait. Every signal whose
// default is to end the process and that comes from outside is watched, not only Ctrl+C and
// SIGTERM: a closed terminal (SIGHUP) or Ctrl+\ (SIGQUIT) must not leave a half-written
// book behind either. SIGPIPE and SIGXFSZ are raised by a failing write itself; ignored,
// they let that write fail with its reason ("File too large"), which the run reports.
#include <csignal>
#include <ctime>

#include "tools/bookpack/cli/InterruptWatch.h"

namespace bookpack {
namespace {

constexpr int kWatched[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                            SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO};
constexpr int kIgnored[] = {SIGPIPE, SIGXFSZ};

}  // namespace

struct InterruptWatch::Saved {
  sigset_t watched;
  sigset_t previous;
  struct sigaction ignoredBefore[std::size(kIgnored)];
};

InterruptWatch::InterruptWatch() : saved_(std::make_unique<Saved>()) {
  sigemptyset(&saved_->watched);
  for (int signal : kWatched) sigaddset(&saved_->watched, signal);
  sigprocmask(SIG_BLOCK, &saved_->watched, &saved_->previous);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (size_t i = 0; i < std::size(kIgnored); ++i) {
    sigaction(kIgnored[i], &ignore, &saved_->ignoredBefore[i]);
  }
}

InterruptWatch::~InterruptWatch() {
  for (size_t i = 0; i < std::size(kIgnored); ++i) {
    sigaction(kIgnored[i], &saved_->ignoredBefore[i], nullptr);
  }
  sigprocmask(SIG_SETMASK, &saved_->previous, nullptr);
}

bool InterruptWatch::InterruptionCame() {
  if (exitCode_ != 0) return true;
  const timespec noWait{0, 0};
  const int signal = sigtimedwait(&saved_->watched, nullptr, &noWait);
  if (signal > 0) exitCode_ = 128 + signal;
  return exitCode_ != 0;
}

}  // namespace bookpack
