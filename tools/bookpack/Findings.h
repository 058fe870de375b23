// A problem or warning found in a book or a package, with the entry (or part) it concerns.
#pragma once

#include <string>
#include <vector>

namespace bookpack {

enum class Severity { Error, Warning };

struct Finding {
  Severity severity;
  std::string subject;  // an entry name, or the part of the package such as "header"
  std::string message;
};

using Findings = std::vector<Finding>;

inline bool HasErrors(const Findings& findings) {
  for (const Finding& f : findings) {
    if (f.severity == Severity::Error) return true;
  }
  return false;
}

// "error: SUBJECT: MESSAGE" or "warning: ...", one line.
std::string FormatFinding(const Finding& finding);

}  // namespace bookpack
