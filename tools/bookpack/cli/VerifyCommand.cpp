// Findings go to standard output, as the command's report; the verdict to standard error.
#include "tools/bookpack/cli/VerifyCommand.h"

#include <iostream>

#include <CLI/CLI.hpp>

#include "tools/bookpack/book/FindingReport.h"
#include "tools/bookpack/cli/ToolFolder.h"
#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/TerminalText.h"
#include "tools/bookpack/io/TextConversion.h"
#include "tools/bookpack/operations/VerifyBook.h"

namespace bookpack {
namespace {

// quiet: print the problems only, for scripts.
int RunVerify(const std::filesystem::path& file, bool quiet) {
  // The folder list is empty when the system cannot tell where the tool lies; the verification is
  // still run then.
  const Verification verification = VerifyBook(file, RunningToolStubFolders());
  Findings shown;
  // Quiet narrows only what is printed. With three warnings and one error it leaves the error
  // alone in shown, while the counts and the verdict below still come from the whole verification.
  for (const Finding& f : verification.findings) {
    if (!quiet || f.severity == Severity::Error) shown.push_back(f);
  }
  for (const std::string& line : FormatFindings(shown)) std::cout << ForTerminal(line) << '\n';
  if (!quiet) {
    for (const std::string& note : verification.notes) std::cout << ForTerminal(note) << '\n';
    std::cout << ForTerminal(Shown(file)) << ": "
              << Counted(verification.entryCount, "entry", "entries") << ", "
              << ForTerminal(FindingCounts(verification.findings, verification.mainFile)) << '\n';
  }
  // Sends the report out before the verdict, which goes to another stream.
  std::cout.flush();
  // The verdict line is printed even when quiet. Problems are an ordinary result here, so 1 is
  // returned through main and no Refusal is thrown, as list does.
  if (!verification.Clean()) {
    std::cerr << "bookpack: " << ForTerminal(Shown(file)) << " has "
              << Counted(verification.Problems(), "problem", "problems") << '\n';
    return 1;
  }
  return 0;
}

// Like ListCommand, it must outlive the parsing, which writes into file_ and quiet_ through the
// references given in Register.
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
