// A signature is not part of the package: the launcher finds the book in the 7999 bytes behind
// the trailer or right in front of a certificate table that ends the file, so where the
// signature lies decides whether a signed book still opens.
#include "tools/bookpack/package/BookReport.h"

#include "BookFormat/CertificateTable.h"
#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TextConversion.h"
#include "tools/bookpack/stub/InstalledLaunchers.h"
#include "tools/bookpack/stub/LauncherStub.h"
#include "tools/bookpack/stub/StubDressing.h"

namespace bookpack {
namespace {

// The installed stub that, dressed with this launcher's icon and version resources, gives
// the launcher part byte for byte (but for the fields signing rewrites); none, with refused
// set to the reason, when the launcher part's resources are refused (shared entries, more
// than the bounds).
const InstalledLauncher* DressedFrom(book::TPackageSource& source, int64_t end,
                                     const std::string& fingerprint,
                                     const std::vector<InstalledLauncher>& installed,
                                     std::string& refused) {
  const auto part = ReadLauncherPart(source, end);
  if (!part) return nullptr;
  std::string why;
  const auto dressing = DressingResources(*part, why);
  if (!dressing) {
    refused = why;
    return nullptr;
  }
  for (const InstalledLauncher& l : installed) {
    try {
      const auto redressed = RedressStub(ReadWholeFile(l.path, kMaxLauncherSize), *dressing);
      if (!redressed || static_cast<int64_t>(redressed->size()) != end) continue;
      BytesSource candidate(*redressed);
      std::string why;
      const auto image = ReadPeImage(candidate, why, end);
      if (image && LauncherFingerprint(candidate, *image, end) == fingerprint) return &l;
    } catch (const Refusal&) {
      // A stub that cannot be read is not the one this book came from.
    }
  }
  return nullptr;
}

void IdentifyLauncher(book::TPackageSource& source,
                      const std::vector<std::filesystem::path>& stubFolders, BookReport& report) {
  const int64_t end = report.audit.header->TableOffset;
  std::string why;
  const auto image = ReadPeImage(source, why, end);
  if (!image) {
    report.findings.push_back(Error("launcher", "the " + std::to_string(end) +
                                                    " bytes in front of the package are no "
                                                    "launcher: the part " +
                                                    why));
    return;
  }
  const std::string kind = LauncherDescription(*image);
  std::vector<std::filesystem::path> lookedAt;
  const std::vector<InstalledLauncher> installed = FindInstalledLaunchers(stubFolders, &lookedAt);
  const std::string fingerprint = LauncherFingerprint(source, *image, end);
  for (const InstalledLauncher& l : installed) {
    if (l.size == end && l.fingerprint == fingerprint) {
      report.notes.push_back("launcher: the " + l.description + " installed at " + Shown(l.path));
      return;
    }
  }
  std::string refused;
  if (const InstalledLauncher* l = DressedFrom(source, end, fingerprint, installed, refused)) {
    report.notes.push_back("launcher: the " + l->description + " installed at " + Shown(l->path) +
                           ", dressed with the book's own icon and version texts");
    return;
  }
  if (!refused.empty()) {
    report.findings.push_back(Error("launcher", "the " + kind + " in front of the package " +
                                                    refused + "; its resources are not read"));
    return;
  }
  if (installed.empty()) {
    report.findings.push_back({Severity::Warning, "launcher",
                               "an unknown " + kind + " of " + std::to_string(end) +
                                   " bytes: no launcher is installed beside this bookpack to "
                                   "compare it with"});
    return;
  }
  std::string names;
  for (const InstalledLauncher& l : installed) names += (names.empty() ? "" : ", ") + Shown(l.path);
  report.findings.push_back(Error("launcher", "an unknown " + kind + " of " + std::to_string(end) +
                                                  " bytes: it matches none of the launchers "
                                                  "installed with this bookpack (" +
                                                  names +
                                                  "); it was changed after building, or the "
                                                  "book was made with another release"));
}

}  // namespace

BookReport ReportBook(book::TPackageSource& source, bool portability,
                      const std::vector<std::filesystem::path>* stubFolders) {
  BookReport report;
  report.signature = FindSignature(source);
  report.audit = AuditPackage(source, portability);
  const int64_t fileSize = source.Size();
  const bool signatureEndsTheFile =
      report.signature && report.signature->offset + report.signature->size == fileSize;
  if (!report.audit.trailerOffset && signatureEndsTheFile) {
    // Neither where the launcher looks at the end nor right in front of the signature: say
    // where the book is, when it lies further in front of the signature.
    report.beforeSignature = std::make_unique<CutSource>(source, report.signature->offset);
    PackageAudit inner = AuditPackage(*report.beforeSignature, portability);
    if (inner.trailerOffset) {
      const int64_t gap = report.signature->offset - (*inner.trailerOffset + book::kTrailerSize);
      report.findings.push_back(Error(
          "signature", "the book trailer lies " + std::to_string(gap) +
                           " bytes in front of the signature; the launcher finds a book only in "
                           "the file's last " +
                           std::to_string(book::kTrailerScanSpan) +
                           " bytes or right in front of "
                           "its signature (at most " +
                           std::to_string(book::kMaxSignaturePadding) +
                           " bytes of padding): readers get no book. The file was changed "
                           "between building and signing; build it again and sign the result "
                           "(see the README, \"Signing\")"));
      report.audit = std::move(inner);
    } else {
      report.beforeSignature.reset();  // no book in front of the signature either
    }
  }
  if (report.audit.trailerOffset) {
    const int64_t trailerEnd = *report.audit.trailerOffset + book::kTrailerSize;
    report.bytesAfterTrailer = fileSize - trailerEnd;
    if (report.signature && !report.beforeSignature) {
      const int64_t padding = report.signature->offset - trailerEnd;
      std::string where;
      if (signatureEndsTheFile && padding >= 0 && padding <= book::kMaxSignaturePadding) {
        where = std::to_string(padding) + " bytes of padding between the book trailer and it, " +
                "where the launcher finds the book whatever the signature's size";
      } else {
        where = std::to_string(report.bytesAfterTrailer) + " bytes follow the book trailer, " +
                std::to_string(report.bytesAfterTrailer * 100 / kRoomAfterTrailer) + " % of the " +
                std::to_string(kRoomAfterTrailer) + " the launcher looks through";
      }
      report.notes.push_back("signature: " + std::to_string(report.signature->size) +
                             " bytes at offset " + std::to_string(report.signature->offset) + "; " +
                             where);
    }
  }
  // The launcher part ends where the entry table begins; a TableOffset that puts that end
  // outside the part in front of the header was a finding of the audit already.
  if (stubFolders && report.audit.header && report.audit.trailerOffset &&
      report.audit.header->TableOffset >= 0 &&
      report.audit.header->TableOffset <=
          *report.audit.trailerOffset - book::kHeaderSizeField - book::kHeaderSize) {
    IdentifyLauncher(source, *stubFolders, report);
  }
  return report;
}

}  // namespace bookpack
