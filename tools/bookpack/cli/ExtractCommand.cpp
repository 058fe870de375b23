// The problems that refuse a package go to standard error, each on its own line, ahead of the
// refusal; the count of files written to standard output.
#include "tools/bookpack/cli/ExtractCommand.h"

#include <iostream>

#include <CLI/CLI.hpp>

#include "tools/bookpack/book/FindingReport.h"
#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/TerminalText.h"
#include "tools/bookpack/io/TextConversion.h"
#include "tools/bookpack/operations/ExtractBook.h"

namespace bookpack {
namespace {

// Prints each finding in full through FormatFinding, without the grouping that build uses, and
// does not depend on the quiet flag.
class ProblemPrinter final : public WorkObserver {
 public:
  void Checked(const Findings& findings) override {
    for (const Finding& f : findings)
      std::cerr << "bookpack: " << ForTerminal(FormatFinding(f)) << '\n';
  }
};

// Register binds the members to the options, so they hold the publisher's values only after
// parsing, and Run must come after that.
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
    const std::filesystem::path folder = PathFromUtf8(folder_);
    ProblemPrinter printer;
    // The printer is called from within ExtractBook, which puts the problems ahead of a refusal. A
    // refusal is not caught here: it leaves Run as an exception, and the count below is not
    // printed.
    const size_t files = ExtractBook(PathFromUtf8(file_), folder, force_, printer);
    // Quiet drops only this closing line; the path is passed through ForTerminal because it comes
    // from the command line.
    if (!quiet_) {
      std::cout << "extracted " << files << " files into " << ForTerminal(Shown(folder)) << '\n';
    }
    return 0;
  }

 private:
  std::string file_, folder_;
  // Not examined in this class, only handed on to ExtractBook, which applies the rule about a
  // folder that is not empty.
  bool force_ = false;
  bool quiet_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeExtractCommand() { return std::make_unique<ExtractCommand>(); }

}  // namespace bookpack
