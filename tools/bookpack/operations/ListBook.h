// Listing a book: what a package's header and entry table say, and what its launcher part
// shows of itself, as read with the launcher's own rules.
#pragma once

#include <filesystem>
#include <vector>

#include "tools/bookpack/book/Findings.h"
#include "tools/bookpack/package/BookReport.h"
#include "tools/bookpack/pages/PageChecks.h"
#include "tools/bookpack/stub/StubDressing.h"

namespace bookpack {

struct BookListing {
  // The header and entries are there to be shown only when header and trailerOffset were
  // read (Complete() below); what could not be read is among the findings. The part in front
  // of a signature (report.beforeSignature) is not kept: it read through the file, which is
  // closed once the listing is made.
  BookReport report;
  DressingSummary look;            // the launcher part's icon and version texts
  std::vector<PageFinding> pages;  // when asked for: the pages' findings
  Findings findings;               // everything the launcher would refuse, and what else is wrong
  bool Complete() const { return report.audit.header && report.audit.trailerOffset; }
  bool Accepted() const { return !HasErrors(findings); }
};

// Throws Refusal only when the file cannot be read at all; a package the launcher would refuse
// is listed as far as it goes, with the reasons among its findings.
BookListing ListBook(const std::filesystem::path& file, bool withPageChecks);

}  // namespace bookpack
