// The entries and pages are read from the part in front of a signature when the book carries
// one, as the launcher reads it.
#include "tools/bookpack/operations/VerifyBook.h"

#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/package/BookReport.h"

namespace bookpack {

Verification VerifyBook(const std::filesystem::path& file,
                        const std::vector<std::filesystem::path>& stubFolders) {
  FileSource source(file);
  const BookReport report = ReportBook(source, true, &stubFolders);
  Verification verification;
  Findings& findings = verification.findings;
  findings = report.audit.findings;
  book::TPackageSource& book = report.Book(source);
  for (Finding& f : AuditEntryData(book, report.audit)) findings.push_back(std::move(f));
  for (const PageFinding& f : AuditPages(book, report.audit)) findings.push_back(AsWarning(f));
  for (const Finding& f : report.findings) findings.push_back(f);
  verification.notes = report.notes;
  verification.entryCount = report.audit.entries.size();
  verification.mainFile = report.audit.header ? report.audit.header->MainFileName : "";
  return verification;
}

}  // namespace bookpack
