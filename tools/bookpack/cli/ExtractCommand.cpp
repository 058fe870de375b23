// The package is checked whole before anything is written, so a hostile package leaves the
// folder as it was; names are split on "\" and "/" alike, as Windows would split them.
#include "tools/bookpack/cli/ExtractCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "tools/bookpack/io/AbsolutePath.h"
#include "tools/bookpack/io/ContainedFile.h"
#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/book/NameRules.h"
#include "tools/bookpack/package/PackageAudit.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TerminalText.h"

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

int RunExtract(const fs::path& file, const fs::path& folder, bool force, bool quiet) {
  FileSource source(file);
  const PackageAudit inspection = AuditPackage(source, false);
  const Findings problems = ExtractionProblems(inspection);
  if (!problems.empty()) {
    for (const Finding& f : problems)
      std::cerr << "bookpack: " << ForTerminal(FormatFinding(f)) << '\n';
    throw Refusal(Shown(file) + ": refused; nothing was extracted");
  }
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
  if (!quiet) {
    std::cout << "extracted " << inspection.entries.size() << " files into "
              << ForTerminal(Shown(folder)) << '\n';
  }
  return 0;
}

namespace {

class ExtractCommand final : public Command {
 public:
  CLI::App& Register(CLI::App& tool) override {
    CLI::App& command = *tool.add_subcommand("extract", "Write a package's files into a folder");
    command.add_option("FILE", file_, "A book executable or package")->required();
    command.add_option("DIR", folder_, "Folder to write into")->required();
    command.add_flag("--force", force_, "Write into a folder that is not empty");
    command.add_flag("-q,--quiet", quiet_, "Print nothing but errors");
    command.footer("Example:\n  bookpack extract lighthouse-cat.exe /tmp/lighthouse-cat");
    return command;
  }
  int Run() override {
    return RunExtract(PathFromUtf8(file_), PathFromUtf8(folder_), force_, quiet_);
  }

 private:
  std::string file_, folder_;
  bool force_ = false;
  bool quiet_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeExtractCommand() { return std::make_unique<ExtractCommand>(); }

}  // namespace bookpack
