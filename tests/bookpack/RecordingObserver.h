// What the tests of the library's work read its results through: an observer that keeps what
// the library tells it and says stop when a test wants it to, and a verification's report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/bookpack/book/FindingReport.h"
#include "tools/bookpack/operations/VerifyBook.h"
#include "tools/bookpack/operations/WorkObserver.h"

namespace bookpack::testing {

// Findings as the front end prints them, one line each.
inline std::string Lines(const Findings& findings) {
  std::string out;
  for (const std::string& line : FormatFindings(findings)) out += line + "\n";
  return out;
}

class RecordingObserver final : public WorkObserver {
 public:
  void Checked(const Findings& findings) override {
    ++checkedCalls;
    checked = findings;
  }
  void Progress(int64_t done, int64_t total) override { progress.emplace_back(done, total); }
  // Stops once it was asked stopAtQuestion times (the first question is number 1).
  bool ShouldStop() override {
    ++questions;
    return stopAtQuestion && questions >= *stopAtQuestion;
  }

  // The findings as the front end would print them, one line each.
  std::string Lines() const { return bookpack::testing::Lines(checked); }

  int checkedCalls = 0;
  Findings checked;
  std::vector<std::pair<int64_t, int64_t>> progress;
  std::optional<int> stopAtQuestion;
  int questions = 0;
};

// The findings and notes of a verification as verify's report shows them, one line each.
inline std::string Report(const Verification& verification) {
  std::string out = Lines(verification.findings);
  for (const std::string& note : verification.notes) out += note + "\n";
  return out;
}

}  // namespace bookpack::testing
