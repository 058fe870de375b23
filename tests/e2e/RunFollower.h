// Following launcher runs to their end without a person at the screen: every message box a run
// shows is read and answered, its exit code is taken, and a run that outlives its bound is
// ended. Several runs can be followed at once, so a sweep over many books stays short.
#pragma once

#include <windows.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/MessageBoxes.h"
#include "tests/e2e/Process.h"

namespace e2e {

struct RunOutcome {
  std::optional<DWORD> exitCode;  // nothing: the run was still going at its bound
  std::vector<MessageBoxSeen> boxes;
  double seconds = 0;

  // The text of the "Application Error" box, or nothing when none was shown.
  std::optional<std::string> ReportText() const;
  // The error class named by the report's first line, or nothing.
  std::optional<std::string> ReportClass(const std::string& exeName) const;
  // True for the ends a damaged book may have: quietly with 0, the report with 1, or the box
  // that says the book is damaged (captioned with the application title) with 2.
  bool EndedCleanly(const std::string& exeName) const;
  // Whether the run ended with 2 after the damaged-book box, and showed no other.
  bool ToldDamaged(const std::string& title = kApplicationTitle) const;
  std::string Describe() const;
};

class RunFollower {
 public:
  RunFollower(Process process, DWORD boundMs);
  RunFollower(RunFollower&&) noexcept = default;
  RunFollower& operator=(RunFollower&&) noexcept = default;

  // One look at the run: answers new boxes, takes the exit code when it has ended. True once
  // the run is over (ended, or ended by force at its bound).
  bool Poll();
  const RunOutcome& Outcome() const { return outcome_; }
  const Process& Running() const { return process_; }

 private:
  Process process_;
  ULONGLONG started_;
  ULONGLONG deadline_;
  std::set<HWND> answered_;
  RunOutcome outcome_;
  bool over_ = false;
};

// Starts the process and follows it alone to its end.
RunOutcome FollowToEnd(Process process, DWORD boundMs);

}  // namespace e2e
