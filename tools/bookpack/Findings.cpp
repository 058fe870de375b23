// One line per finding, the form verify and build print.
#include "tools/bookpack/Findings.h"

namespace bookpack {

std::string FormatFinding(const Finding& finding) {
  return std::string(finding.severity == Severity::Error ? "error: " : "warning: ") +
         finding.subject + ": " + finding.message;
}

}  // namespace bookpack
