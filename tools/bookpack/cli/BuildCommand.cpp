// The publisher sees the findings as soon as the checks are done, a progress bar while a large
// book is written, and the summary once it is in place; Ctrl+C reaches the work through the
// observer, which asks the interrupt watch.
#include "tools/bookpack/cli/BuildCommand.h"

#include <cctype>
#include <iostream>
#include <optional>

#include <CLI/CLI.hpp>

#include "tools/bookpack/book/BookHash.h"
#include "tools/bookpack/book/FindingReport.h"
#include "tools/bookpack/cli/InterruptWatch.h"
#include "tools/bookpack/cli/ProgressBar.h"
#include "tools/bookpack/cli/ToolFolder.h"
#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TerminalText.h"
#include "tools/bookpack/io/TextConversion.h"
#include "tools/bookpack/operations/BuildBook.h"

namespace bookpack {
namespace {

// Passed to BuildBook as its observer, so the calls below come while the build runs, not after it.
// Quiet and strict only choose what is printed here; the refusal itself is decided in BuildBook,
// which gets strict through its own options.
class BuildConsole final : public WorkObserver {
 public:
  BuildConsole(InterruptWatch& watch, bool quiet, bool strict)
      : watch_(watch), quiet_(quiet), strict_(strict) {}

  // Quiet keeps the errors, and under --strict the warnings that refuse the book too.
  void Checked(const Findings& findings) override {
    Findings shown;
    for (const Finding& f : findings) {
      // Example with one error, one breaking warning and one degrading warning: without quiet all
      // three are printed, with quiet only the error, with quiet and strict the error and the
      // breaking warning.
      if (!quiet_ || f.severity == Severity::Error || (strict_ && f.impact == Impact::Breaks))
        shown.push_back(f);
    }
    // Filtering comes before formatting, so a finding that is held back neither takes one of the
    // places of its kind nor enters the count of the rest.
    for (const std::string& line : FormatFindings(shown)) {
      std::cerr << "bookpack: " << ForTerminal(line) << '\n';
    }
  }

  void Progress(int64_t done, int64_t total) override {
    // The bar is made on the first report, when the total is first known; a total passed in later
    // calls is compared with done but does not reach the bar.
    if (!bar_) bar_.emplace(total, quiet_);
    if (done == total) {
      bar_->Finish();
    } else {
      // done is a running total while Advance takes a step: reports of 100 and then 250 advance
      // the bar by 100 and by 150. The last report goes to Finish instead and leaves shown_ as it
      // was.
      bar_->Advance(done - shown_);
      shown_ = done;
    }
  }

  bool ShouldStop() override { return watch_.InterruptionCame(); }

 private:
  // Held by reference, so the watch must outlive this object; RunBuild declares it first, outside
  // the try block.
  InterruptWatch& watch_;
  bool quiet_;
  bool strict_;
  std::optional<ProgressBar> bar_;
  int64_t shown_ = 0;
};

// Written to standard output, while the findings go to standard error. The counts come from all of
// built.findings, whatever Checked printed.
void PrintSummary(const BuildOptions& options, const BuiltBook& built) {
  for (const LeftOut& l : built.leftOut) {
    std::cout << ForTerminal("left out " + l.name + " (" + l.reason + ")") << '\n';
  }
  std::cout << ForTerminal("wrote " + Shown(options.output) + ": " +
                           std::to_string(built.fileCount) + " files, " +
                           std::to_string(built.size) + " bytes, book id " + built.bookId +
                           ", main file " + built.mainFile + ", " + built.stubKind + " " +
                           Shown(built.stub) +
                           (built.dressed ? ", dressed with the book's own icon and texts" : ""))
            << '\n';
  std::cout << ForTerminal(Shown(options.output) + ": " +
                           FindingCounts(built.findings, built.mainFile))
            << '\n';
}

// The watch is made before the library starts its read-ahead thread, which inherits the
// blocked signals, and outlives the work, so a half-written output is removed before a closing
// console may end the process. The bar ends its line before the message of an interruption.
int RunBuild(const BuildOptions& options, bool quiet) {
  InterruptWatch watch;
  // Filled inside the try block but read after it. An interruption returns from the handler, so
  // the dereference further down is reached only once BuildBook has returned a book.
  std::optional<BuiltBook> built;
  try {
    // Being local to the try block, the console and the bar in it are destroyed during unwinding,
    // before the handler prints. Moving it out of the block would lose that order.
    BuildConsole console(watch, quiet, options.strict);
    built = BuildBook(options, console);
  } catch (const Interrupted& e) {
    std::cerr << "bookpack: " << e.what() << '\n';
    return watch.ExitCode();
  }
  if (!quiet) PrintSummary(options, *built);
  return 0;
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, and a byte above 0x7F may be a negative char.
std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The publisher may give the id in either case; it is written in lowercase.
std::string CheckBookId(const std::string& id) {
  // CLI11 takes an empty string as a pass and any other text as the error to show. Only a lowered
  // copy is tested here, so bookId_ keeps the typed case until Run lowers it again.
  return IsBookId(Lowered(id)) ? std::string() : "the book id must be 32 hex digits";
}

// Register binds the members to options by reference, parsing then writes into them, and Run turns
// them into BuildOptions. The object therefore has to stay in place from Register until Run is
// done.
class BuildCommand final : public Command {
 public:
  CLI::App& Register(CLI::App& tool) override {
    CLI::App& command =
        *tool.add_subcommand("build", "Pack a book folder onto a copy of the launcher");
    command.add_option("BOOK_DIR", bookFolder_, "The book's folder")->required();
    command.add_option("--main", options_.mainFile, "The main file, relative to BOOK_DIR")
        ->required();
    command.add_flag("--run-direct", options_.runDirect,
                     "Have the launcher open the main file through the shell");
    command.add_option("--id", bookId_, "Book id, 32 hex digits (default: from the content)")
        ->check(CLI::Validator(CheckBookId, "32HEX", "book id"));
    command.add_option("--launcher", launcher_,
                       "Launcher stub (default: the installed 32-bit launcher.exe, which runs on "
                       "every Windows; launcher-x64.exe runs on 64-bit Windows only and finds the "
                       "same desktop viewer)");
    command.add_option("-o,--output", output_, "The book executable to write")->required();
    command
        .add_option("--exclude", options_.excludes,
                    "Leave out files and folders matching this glob on the relative path "
                    "(repeatable; \"*.psd\", \"drafts\", \"pages/old/**\")")
        ->allow_extra_args(false)  // one pattern each time: BOOK_DIR after it stays BOOK_DIR
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.add_flag("--include-hidden", options_.includeHidden,
                     "Pack hidden files and folders (names beginning with \".\") too; "
                     "version-control folders and system junk stay out");
    command.add_flag("--strict", options_.strict,
                     "Refuse a book with any finding that breaks a page in the reader's window (a "
                     "script that cannot run, a plug-in, a missing or web script or style "
                     "sheet, ...): exit 1, nothing written; findings that only degrade pass");
    command.add_flag("-q,--quiet", quiet_, "Print nothing but errors");
    // The option pointers are kept so that Run can ask whether each option was given at all.
    icon_ = command.add_option(
        "--icon", iconFile_,
        "The book's icon (.ico, any sizes, PNG images too) in place of the launcher's");
    title_ =
        command.add_option("--title", options_.dressing.title.emplace(),
                           "The book's title: the file description and product name Windows shows");
    publisher_ = command.add_option("--publisher", options_.dressing.publisher.emplace(),
                                    "The publisher (company name)");
    version_ =
        command.add_option("--book-version", options_.dressing.version.emplace(),
                           "The book's version, X.Y.Z or X.Y.Z.W (file and product version)");
    copyright_ = command.add_option("--copyright", options_.dressing.copyright.emplace(),
                                    "The copyright notice");
    command.footer(
        "Left out by default: .git .svn .hg .bzr CVS _darcs .gitignore .gitattributes "
        ".DS_Store ._* __MACOSX .Spotlight-V100 .Trashes .fseventsd Thumbs.db ehthumbs.db "
        "desktop.ini $RECYCLE.BIN .directory *~ #*# .#* .*.swp .*.swo, and every other name "
        "beginning with \".\"\n\n"
        "Example:\n  bookpack build examples/sample-book --main index.html -o lighthouse-cat.exe");
    return command;
  }

  int Run() override {
    // The paths are bound as strings and converted here, so their UTF-8 bytes go through
    // PathFromUtf8 rather than through a conversion by CLI11.
    options_.bookFolder = PathFromUtf8(bookFolder_);
    options_.output = PathFromUtf8(output_);
    if (!bookId_.empty()) options_.bookId = Lowered(bookId_);
    if (!launcher_.empty()) options_.launcher = PathFromUtf8(launcher_);
    // A text not given keeps the stub's own.
    if (*icon_) options_.dressing.icon = PathFromUtf8(iconFile_);
    // The option is tested, not the text: an empty title given on purpose stays an empty text,
    // while a title not given becomes no value.
    if (!*title_) options_.dressing.title.reset();
    if (!*publisher_) options_.dressing.publisher.reset();
    if (!*version_) options_.dressing.version.reset();
    if (!*copyright_) options_.dressing.copyright.reset();
    options_.stubFolders = RunningToolStubFolders();
    return RunBuild(options_, quiet_);
  }

 private:
  BuildOptions options_;
  bool quiet_ = false;
  std::string bookFolder_, output_, bookId_, launcher_, iconFile_;
  // Owned by the CLI::App that Register returns, so Run may dereference them only while that app
  // exists.
  CLI::Option* icon_ = nullptr;
  CLI::Option* title_ = nullptr;
  CLI::Option* publisher_ = nullptr;
  CLI::Option* version_ = nullptr;
  CLI::Option* copyright_ = nullptr;
};

}  // namespace

std::unique_ptr<Command> MakeBuildCommand() { return std::make_unique<BuildCommand>(); }

}  // namespace bookpack
