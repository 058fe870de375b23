// The lines verify and build print, and the count that closes their report.
#include "tools/bookpack/book/FindingReport.h"

#include <algorithm>
#include <map>

namespace bookpack {
namespace {

// A name up to this length is shown whole; a longer one by its start and its length.
constexpr size_t kShownNameLength = 160;
constexpr size_t kShortNameStart = 80;

// Errors first, then what breaks, then what degrades; each rank's line starts with its name.
constexpr std::string_view kRankNames[] = {"error", "breaks", "degrades"};

int Rank(const Finding& f) {
  if (f.severity == Severity::Error) return 0;
  return f.impact == Impact::Breaks ? 1 : 2;
}

std::string_view Prefix(const Finding& f) { return kRankNames[Rank(f)]; }

}  // namespace

std::string_view ImpactName(Impact impact) {
  return impact == Impact::Breaks ? "breaks" : "degrades";
}

std::string ShortName(std::string_view name) {
  if (name.size() <= kShownNameLength) return std::string(name);
  return std::string(name.substr(0, kShortNameStart)) + "... (a name of " +
         std::to_string(name.size()) + " characters)";
}

std::string FormatFinding(const Finding& finding) {
  return std::string(Prefix(finding)) + ": " + ShortName(finding.subject) + ": " + finding.message;
}

std::string Counted(size_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

std::vector<std::string> FormatFindings(const Findings& findings) {
  std::vector<std::string> lines;
  for (int rank = 0; rank < static_cast<int>(std::size(kRankNames)); ++rank) {
    struct OfKind {
      size_t printed = 0;
      size_t total = 0;
      size_t lastLine = 0;  // after which the count of the rest goes
    };
    std::map<std::string_view, OfKind> kinds;
    const size_t first = lines.size();
    for (const Finding& f : findings) {
      if (Rank(f) != rank) continue;
      if (f.kind.empty()) {
        lines.push_back(FormatFinding(f));
        continue;
      }
      OfKind& k = kinds[f.kind];
      k.total += 1 + f.more;
      if (k.printed < kShownOfOneKind) {
        ++k.printed;
        lines.push_back(FormatFinding(f));
        k.lastLine = lines.size();
      }
    }
    // Inserted from the last place to the first, so that the earlier places stay where they
    // were.
    std::vector<std::pair<size_t, std::string>> counts;
    for (const auto& [kind, k] : kinds) {
      if (k.total == k.printed) continue;
      counts.emplace_back(k.lastLine,
                          std::string(kRankNames[rank]) + ": ... and " +
                              Counted(k.total - k.printed, "more finding", "more findings") +
                              " of this kind (" + std::string(kind) + ")");
    }
    std::sort(counts.begin(), counts.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [at, line] : counts) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(std::max(at, first)),
                   std::move(line));
    }
  }
  return lines;
}

std::string FindingCounts(const Findings& findings, std::string_view mainFile) {
  const auto [errors, breaks, degrades] = Tally(findings);
  const auto mainBroken = std::find_if(findings.begin(), findings.end(), [&](const Finding& f) {
    return f.severity == Severity::Warning && f.impact == Impact::Breaks && f.subject == mainFile;
  });
  std::string out = Counted(errors, "problem", "problems") + ", " +
                    Counted(breaks + degrades, "warning", "warnings");
  if (breaks + degrades > 0) {
    out += " (breaks: " + std::to_string(breaks) + ", degrades: " + std::to_string(degrades) + ")";
  }
  if (mainBroken != findings.end()) {
    // The reason without the advice that follows it, which its own line gave.
    const std::string_view reason =
        std::string_view(mainBroken->message).substr(0, mainBroken->message.find("; "));
    out += "; readers will see a blank or broken book: on its main page " +
           ShortName(mainBroken->subject) + ", " + std::string(reason);
  }
  return out;
}

}  // namespace bookpack
