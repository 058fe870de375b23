// The package is checked whole before anything is written, so a hostile package leaves the
// folder as it was; names are split on "\" and "/" alike, as Windows would split them.
#include "ExtractCommand.h"

#include <algorithm>
#include <iostream>

#include "ContainedFile.h"
#include "FileStreams.h"
#include "NameRules.h"
#include "PackageAudit.h"
#include "Refusal.h"

namespace bookpack {
namespace {

namespace fs = std::filesystem;

// Empty parts and "." are dropped, so "text\./a.html" gives "text" and "a.html", and a leading or
// doubled separator vanishes. The loop also runs when start equals the size, which ends a name
// with a trailing separator on an empty, dropped part; an empty name gives an empty list.
std::vector<std::string> Components(const std::string& name) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    std::string component = name.substr(start, end - start);
    if (!component.empty() && component != ".") out.push_back(std::move(component));
    start = end + 1;
  }
  return out;
}

// The launcher's rules, and device names, which would make Windows write to a device.
Findings ExtractionProblems(const PackageAudit& inspection) {
  Findings problems;
  for (const Finding& f : inspection.findings) {
    if (f.severity == Severity::Error) problems.push_back(f);
  }
  // With an incomplete table the entries are not examined, and the result holds just the audit's
  // errors.
  if (!inspection.tableComplete) return problems;
  for (const book::EntryHead& e : inspection.entries) {
    const std::vector<std::string> parts = Components(e.Name);
    // A name such as "\" or "." yields no parts, and ContainedFile takes the last part without
    // testing for an empty list, so such a name has to be stopped here.
    if (parts.empty()) problems.push_back({Severity::Error, e.Name, "names no file"});
    for (const std::string& part : parts) {
      if (IsReservedDeviceName(part)) {
        problems.push_back({Severity::Error, e.Name, "uses the reserved device name \"" + part + "\""});
      }
    }
  }
  return problems;
}

void PrepareFolder(const fs::path& folder, bool force) {
  std::error_code error;
  if (!fs::exists(folder, error)) {
    if (!fs::create_directories(folder, error)) {
      throw Refusal("cannot create " + Shown(folder) + ": " + error.message());
    }
    return;
  }
  if (!fs::is_directory(folder, error)) throw Refusal(Shown(folder) + " is not a folder");
  // force lifts only this test; a path that is not a folder is refused either way. is_empty
  // returns false when it fails, so a folder that cannot be read is treated as not empty.
  if (!force && !fs::is_empty(folder, error)) {
    throw Refusal(Shown(folder) + " is not empty; give --force to write into it anyway");
  }
}

}  // namespace

int RunExtract(const fs::path& file, const fs::path& folder, bool force, bool quiet) {
  FileSource source(file);
  const PackageAudit inspection = AuditPackage(source, false);
  const Findings problems = ExtractionProblems(inspection);
  if (!problems.empty()) {
    for (const Finding& f : problems) std::cerr << "bookpack: " << FormatFinding(f) << '\n';
    throw Refusal(Shown(file) + ": refused; nothing was extracted");
  }
  PrepareFolder(folder, force);
  std::vector<unsigned char> buffer(kCopyBufferSize);
  for (const book::EntryHead& e : inspection.entries) {
    // The file is created before the length is looked at, so an entry of zero bytes still gives an
    // empty file. The object lives for one round of the loop, so each file is let go before the
    // next is created.
    ContainedFile out(folder, Components(e.Name));
    int64_t pos = e.DataOffset;
    int64_t left = e.DataLength;
    while (left > 0) {
      const size_t chunk =
          static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
      if (source.ReadAt(pos, buffer.data(), chunk) != chunk) {
        throw Refusal(Shown(file) + ": cannot read the data of " + e.Name);
      }
      out.Write({buffer.data(), chunk});
      pos += static_cast<int64_t>(chunk);
      left -= static_cast<int64_t>(chunk);
    }
  }
  if (!quiet) {
    std::cout << "extracted " << inspection.entries.size() << " files into " << Shown(folder)
              << '\n';
  }
  return 0;
}

}  // namespace bookpack
