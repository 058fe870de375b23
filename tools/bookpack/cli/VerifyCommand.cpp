// Findings go to standard output, as the command's report; the verdict to standard error.
#include "tools/bookpack/cli/VerifyCommand.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "tools/bookpack/package/BookReport.h"
#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/TerminalText.h"

namespace bookpack {

int RunVerify(const std::filesystem::path& file, bool quiet) {
  FileSource source(file);
  const BookReport report = ReportBook(source, true, true);
  Findings findings = report.audit.findings;
  book::TPackageSource& book =
      report.beforeSignature ? static_cast<book::TPackageSource&>(*report.beforeSignature) : source;
  for (Finding& f : AuditEntryData(book, report.audit)) findings.push_back(std::move(f));
  for (const PageFinding& f : AuditPages(book, report.audit)) findings.push_back(AsWarning(f));
  for (const Finding& f : report.findings) findings.push_back(f);
  Findings shown;
  for (const Finding& f : findings) {
    if (!quiet || f.severity == Severity::Error) shown.push_back(f);
  }
  for (const std::string& line : FormatFindings(shown)) std::cout << ForTerminal(line) << '\n';
  size_t errors = 0;
  for (const Finding& f : findings) {
    if (f.severity == Severity::Error) errors += 1 + f.more;
  }
  if (!quiet) {
    for (const std::string& note : report.notes) std::cout << ForTerminal(note) << '\n';
    const std::string mainFile = report.audit.header ? report.audit.header->MainFileName : "";
    std::cout << ForTerminal(Shown(file)) << ": "
              << Counted(report.audit.entries.size(), "entry", "entries") << ", "
              << ForTerminal(FindingCounts(findings, mainFile)) << '\n';
  }
  std::cout.flush();
  if (errors > 0) {
    std::cerr << "bookpack: " << ForTerminal(Shown(file)) << " has "
              << Counted(errors, "problem", "problems") << '\n';
    return 1;
  }
  return 0;
}

namespace {

class VerifyCommand final : public Command {
 public:
  CLI::App& Register(CLI::App& tool) override {
    CLI::App& command = *tool.add_subcommand(
        "verify", "Check a package as the launcher and Windows would, and every byte of its data");
    command.add_option("FILE", file_, "A book executable or package")->required();
    command.add_flag("-q,--quiet", quiet_, "Print nothing but problems");
    command.footer("Example:\n  bookpack verify lighthouse-cat.exe");
    return command;
  }
  int Run() override { return RunVerify(PathFromUtf8(file_), quiet_); }

 private:
  std::string file_;
  bool quiet_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeVerifyCommand() { return std::make_unique<VerifyCommand>(); }

}  // namespace bookpack
