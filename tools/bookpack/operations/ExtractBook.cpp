// The package is checked whole before anything is written, so a hostile package leaves the
// folder as it was; names are split on "\" and "/" alike, as Windows would split them.
#include "tools/bookpack/operations/ExtractBook.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tools/bookpack/book/NameRules.h"
#include "tools/bookpack/io/AbsolutePath.h"
#include "tools/bookpack/io/ContainedFile.h"
#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TextConversion.h"
#include "tools/bookpack/package/PackageAudit.h"

namespace bookpack {
namespace {

namespace fs = std::filesystem;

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

// The launcher's rules, device names, which would make Windows write to a device, and the
// depth that extract writes.
Findings ExtractionProblems(const PackageAudit& inspection) {
  Findings problems;
  for (const Finding& f : inspection.findings) {
    if (f.severity == Severity::Error) problems.push_back(f);
  }
  if (!inspection.tableComplete) return problems;
  for (const book::TEntryHead& e : inspection.entries) {
    const std::vector<std::string> parts = Components(e.Name);
    if (parts.empty()) problems.push_back({Severity::Error, e.Name, "names no file"});
    if (parts.size() > kMaxExtractDepth) {
      problems.push_back({Severity::Error, e.Name,
                          "is " + std::to_string(parts.size()) + " levels deep, over the " +
                              std::to_string(kMaxExtractDepth) + " that extract writes"});
    }
    for (const std::string& part : parts) {
      if (IsReservedDeviceName(part)) {
        problems.push_back(
            {Severity::Error, e.Name, "uses the reserved device name \"" + part + "\""});
      }
    }
  }
  return problems;
}

// Writing into the folder that holds the package could replace the package with one of its
// own entries halfway through reading it.
void RefuseTargetHoldingPackage(const fs::path& file, const fs::path& folder,
                                const std::vector<book::TEntryHead>& entries) {
  if (IsWithin(Absolute(file), Absolute(folder))) {
    throw Refusal(Shown(folder) + " holds the package " + Shown(file) +
                  " itself; extract into another folder; nothing was extracted");
  }
  for (const book::TEntryHead& e : entries) {  // a hard link to the package, say
    fs::path target = folder;
    for (const std::string& part : Components(e.Name)) target /= part;
    std::error_code error;
    if (fs::equivalent(target, file, error)) {
      throw Refusal(Shown(target) + " is the package " + Shown(file) +
                    " itself; extract into another folder; nothing was extracted");
    }
  }
}

}  // namespace

size_t ExtractBook(const fs::path& file, const fs::path& folder, bool force,
                   WorkObserver& observer) {
  FileSource source(file);
  const PackageAudit inspection = AuditPackage(source, false);
  const Findings problems = ExtractionProblems(inspection);
  observer.Checked(problems);
  if (!problems.empty()) throw Refusal(Shown(file) + ": refused; nothing was extracted");
  RefuseTargetHoldingPackage(file, folder, inspection.entries);
  TargetFolder target(folder, force);
  std::vector<unsigned char> buffer(kCopyBufferSize);
  for (const book::TEntryHead& e : inspection.entries) {
    ContainedFile out = target.Create(Components(e.Name));
    int64_t pos = e.DataOffset;
    int64_t left = e.DataLength;
    while (left > 0) {
      const size_t chunk =
          static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
      if (source.ReadAt(pos, buffer.data(), chunk) != chunk) {
        throw Refusal(Shown(file) + ": the file ends inside the data of " + e.Name +
                      "; what was extracted was removed");
      }
      out.Write({buffer.data(), chunk});
      pos += static_cast<int64_t>(chunk);
      left -= static_cast<int64_t>(chunk);
    }
  }
  target.Keep();
  return inspection.entries.size();
}

}  // namespace bookpack
