// The listing reads the package once: the pages are checked from the part in front of a
// signature when the book carries one, as the launcher reads it.
#include "tools/bookpack/operations/ListBook.h"

#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/stub/LauncherStub.h"

namespace bookpack {
namespace {

// The icon and version texts of the launcher part: a dressed book shows the publisher's.
DressingSummary LauncherLook(book::TPackageSource& source, int64_t end) {
  if (end <= 0) return {};
  const auto part = ReadLauncherPart(source, end);
  return part ? SummariseDressing(*part) : DressingSummary{};
}

}  // namespace

BookListing ListBook(const std::filesystem::path& file, bool withPageChecks) {
  FileSource source(file);
  BookListing listing;
  listing.report = ReportBook(source, false, nullptr);
  const PackageAudit& inspection = listing.report.audit;
  if (listing.Complete()) {
    listing.look = LauncherLook(source, inspection.header->TableOffset);
    if (withPageChecks) {
      listing.pages = AuditPages(listing.report.Book(source), inspection);
    }
  }
  listing.findings = inspection.findings;
  listing.findings.insert(listing.findings.end(), listing.report.findings.begin(),
                          listing.report.findings.end());
  if (!listing.look.problem.empty()) {
    listing.findings.push_back(
        {Severity::Error, "launcher",
         "the launcher part " + listing.look.problem + "; its icon and texts are not shown"});
  }
  // It reads through the file opened here, which closes on return.
  listing.report.beforeSignature.reset();
  return listing;
}

}  // namespace bookpack
