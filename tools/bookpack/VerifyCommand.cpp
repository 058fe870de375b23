// Findings go to standard output, as the command's report; the verdict to standard error.
#include "VerifyCommand.h"

#include <iostream>

#include "FileStreams.h"
#include "PackageAudit.h"

namespace bookpack {

// Audits the package, prints one line per finding and a summary to standard output, and turns the
// error count into the exit code.
int RunVerify(const std::filesystem::path& file) {
  FileSource source(file);
  const PackageAudit inspection = AuditPackage(source, true);
  size_t errors = 0;
  for (const Finding& f : inspection.findings) {
    std::cout << FormatFinding(f) << '\n';
    if (f.severity == Severity::Error) ++errors;
  }
  // Whatever is not an Error counts as a warning: five findings with two errors give three
  // warnings.
  const size_t warnings = inspection.findings.size() - errors;
  std::cout << Shown(file) << ": " << inspection.entries.size() << " entries, " << errors
            << " problems, " << warnings << " warnings\n";
  std::cout.flush();
  if (errors > 0) {
    std::cerr << "bookpack: " << Shown(file) << " has " << errors << " problems\n";
    return 1;
  }
  return 0;
}

}  // namespace bookpack
