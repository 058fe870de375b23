// Reads a package the way the launcher does and records, instead of stopping quietly at the
// first refusal, everything the launcher would refuse; with portability on, also what a
// reader's Windows would trip on. list, verify and extract all start here.
#pragma once

#include <optional>
#include <vector>

#include "BookFormat/PackageReader.h"
#include "tools/bookpack/book/Findings.h"
#include "tools/bookpack/pages/PageChecks.h"

namespace bookpack {

struct PackageAudit {
  int64_t fileSize = 0;
  std::optional<int64_t> trailerOffset;
  std::optional<int32_t> headerSizeWord;
  std::optional<book::TBookHeaderFields> header;  // once the 1024 header bytes were read
  std::vector<book::TEntryHead> entries;          // the entries read, in table order
  bool tableComplete = false;                     // every announced entry was read
  Findings findings;
};

PackageAudit AuditPackage(book::TPackageSource& source, bool portability);

// Reads every entry's data and checks it, with its name, against the key that bookpack
// stored for it in the entry index, so that a changed byte anywhere in the book is found.
// Needs a complete table; returns the findings.
Findings AuditEntryData(book::TPackageSource& source, const PackageAudit& audit);

// Reads the pages and style sheets of a package with a complete table as the embedded browser
// will: their document mode and the files they refer to.
std::vector<PageFinding> AuditPages(book::TPackageSource& source, const PackageAudit& audit);

}  // namespace bookpack
