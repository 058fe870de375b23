// bookpack: the publishers' tool that packs a book onto the launcher, and lists, verifies and
// extracts packages. Exit codes: 0 done, 1 input refused, 2 usage error.
#include <CLI/CLI.hpp>
#include <cctype>
#include <iostream>

#include "BuildCommand.h"
#include "ExtractCommand.h"
#include "ListCommand.h"
#include "Refusal.h"
#include "VerifyCommand.h"

namespace {

constexpr int kRefused = 1;
constexpr int kUsageError = 2;

std::string CheckBookId(const std::string& id) {
  if (id.size() != 32) return "the book id must be 32 hex digits";
  for (char c : id) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return "the book id must be 32 hex digits";
  }
  return {};
}

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Only the option set-up below runs outside the handlers; it throws on a programming error
// (a clashing option name), which should stop the tool loudly.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  CLI::App app{"bookpack: packs a book onto the Pagorin Quivo launcher, and lists, verifies and "
               "extracts book packages.",
               "bookpack"};
  app.require_subcommand(1);
  app.footer("Example:\n  bookpack build examples/sample-book --main index.html -o book.exe");

  bookpack::BuildOptions build;
  std::string bookId;
  std::string launcher;
  auto* buildCommand = app.add_subcommand("build", "Pack a book folder onto a copy of the launcher");
  buildCommand->add_option("BOOK_DIR", build.bookFolder, "The book's folder")->required();
  buildCommand->add_option("--main", build.mainFile, "The main file, relative to BOOK_DIR")
      ->required();
  buildCommand->add_flag("--run-direct", build.runDirect,
                         "Have the launcher open the main file through the shell");
  buildCommand->add_option("--id", bookId, "Book id, 32 hex digits (default: from the content)")
      ->check(CLI::Validator(CheckBookId, "32HEX", "book id"));
  buildCommand->add_option("--launcher", launcher,
                           "Launcher stub (default: the installed 32-bit launcher.exe)");
  buildCommand->add_option("-o,--output", build.output, "The book executable to write")
      ->required();
  buildCommand->add_flag("-q,--quiet", build.quiet, "Print nothing but errors");
  buildCommand->footer(
      "Example:\n  bookpack build examples/sample-book --main index.html -o lighthouse-cat.exe");

  std::string packageFile;
  bool json = false;
  auto* listCommand = app.add_subcommand("list", "Show a package's header and entries");
  listCommand->add_option("FILE", packageFile, "A book executable or package")->required();
  listCommand->add_flag("--json", json, "Print JSON (see README.md for the schema)");
  listCommand->footer("Example:\n  bookpack list lighthouse-cat.exe --json");

  auto* verifyCommand =
      app.add_subcommand("verify", "Check a package as the launcher and Windows would");
  verifyCommand->add_option("FILE", packageFile, "A book executable or package")->required();
  verifyCommand->footer("Example:\n  bookpack verify lighthouse-cat.exe");

  std::string targetFolder;
  bool force = false;
  bool quietExtract = false;
  auto* extractCommand = app.add_subcommand("extract", "Write a package's files into a folder");
  extractCommand->add_option("FILE", packageFile, "A book executable or package")->required();
  extractCommand->add_option("DIR", targetFolder, "Folder to write into")->required();
  extractCommand->add_flag("--force", force, "Write into a folder that is not empty");
  extractCommand->add_flag("-q,--quiet", quietExtract, "Print nothing but errors");
  extractCommand->footer("Example:\n  bookpack extract lighthouse-cat.exe /tmp/lighthouse-cat");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "bookpack: " << e.what() << "\nRun with --help for more information.\n";
    return kUsageError;
  }

  try {
    if (*buildCommand) {
      if (!bookId.empty()) build.bookId = Lowered(bookId);
      if (!launcher.empty()) build.launcher = launcher;
      return bookpack::RunBuild(build);
    }
    if (*listCommand) return bookpack::RunList(packageFile, json);
    if (*verifyCommand) return bookpack::RunVerify(packageFile);
    return bookpack::RunExtract(packageFile, targetFolder, force, quietExtract);
  } catch (const bookpack::Refusal& e) {
    std::cerr << "bookpack: " << e.what() << '\n';
    return kRefused;
  } catch (const bookpack::Interrupted& e) {
    std::cerr << "bookpack: " << e.what() << '\n';
    return e.ExitCode();
  } catch (const std::exception& e) {
    std::cerr << "bookpack: " << e.what() << '\n';
    return kRefused;
  }
}
