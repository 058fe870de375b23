// What verify and list say beyond the package itself: which launcher the book carries and
// whether a signature follows it, and whether that signature leaves the book where the
// launcher can find it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/bookpack/book/Findings.h"
#include "tools/bookpack/io/ByteSources.h"
#include "tools/bookpack/package/PackageAudit.h"
#include "tools/bookpack/package/Signature.h"

namespace bookpack {

// The room behind the trailer that the launcher looks through.
inline constexpr int64_t kRoomAfterTrailer = book::kTrailerScanSpan - 1;

struct BookReport {
  PackageAudit audit;
  // When the trailer lies out of the launcher's reach in front of a signature, the book as it
  // stands in front of the signature; the audit above then describes that part.
  std::unique_ptr<CutSource> beforeSignature;
  std::optional<Signature> signature;
  int64_t bytesAfterTrailer = 0;
  Findings findings;               // about the signature and the launcher part
  std::vector<std::string> notes;  // lines of information for verify

  // The book the audit describes, read through file: the part in front of the signature, or
  // the whole file.
  book::TPackageSource& Book(book::TPackageSource& file) const {
    if (beforeSignature) return *beforeSignature;
    return file;
  }
};

// portability: the checks of verify; stubFolders, when given: compare the launcher part with
// the stubs installed there.
BookReport ReportBook(book::TPackageSource& source, bool portability,
                      const std::vector<std::filesystem::path>* stubFolders);

}  // namespace bookpack
