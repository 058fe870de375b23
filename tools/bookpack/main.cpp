// bookpack: the publishers' tool that packs a book onto the launcher, and lists, verifies and
// extracts packages. Exit codes: 0 done, 1 input refused, 2 usage error.
#include <CLI/CLI.hpp>
#include <cctype>
#include <iostream>

#include "BuildCommand.h"
#include "CommandLine.h"
#include "ExtractCommand.h"
#include "FileStreams.h"
#include "ListCommand.h"
#include "Refusal.h"
#include "TerminalText.h"
#include "VerifyCommand.h"

namespace {

// Also returned for an unexpected std::exception, so 1 means a failure after the command line was
// accepted.
constexpr int kRefused = 1;
constexpr int kUsageError = 2;

// Serves as a CLI11 validator: an empty result accepts the value, other text becomes the error
// message. It runs during parsing, so a bad id ends as a usage error with exit code 2, before any
// folder is read.
std::string CheckBookId(const std::string& id) {
  if (id.size() != 32) return "the book id must be 32 hex digits";
  for (char c : id) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return "the book id must be 32 hex digits";
  }
  return {};
}

// Gives an id typed in capitals and the same id in small letters one spelling; CheckBookId has
// limited the text to hex digits before main calls this.
std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The message may quote words from the command line, hence ForTerminal. The line break before the
// hint is added outside that call, which would turn it into visible text. The exit code is
// returned so that main can return the call itself.
int UsageError(const std::string& message) {
  std::cerr << "bookpack: " << bookpack::ForTerminal(message)
            << "\nRun with --help for more information.\n";
  return kUsageError;
}

// CLI11 reports a mistyped subcommand as a missing one, and a mistyped option as whichever
// required option it then misses; the words are checked here first, so that the message
// names the word that was wrong and the one probably meant.
std::string MistypedWord(const CLI::App& app, const std::vector<std::string>& args) {
  std::vector<std::string> commands;
  // The filter that accepts everything is needed: without one CLI11 returns only the subcommands
  // already parsed, and nothing has been parsed yet.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    commands.push_back(sub->get_name());
  }
  const CLI::App* command = &app;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    // A lone "-" counts as a plain word. The first plain word chooses the command; later ones are
    // positional values, such as BOOK_DIR, and are left to the parser.
    if (arg.size() < 2 || arg[0] != '-') {
      if (command == &app) {
        if (std::find(commands.begin(), commands.end(), arg) == commands.end()) {
          const std::string near = bookpack::Nearest(arg, commands);
          return "unknown command \"" + arg + "\"" +
                 (near.empty() ? "; the commands are build, list, verify and extract"
                               : "; did you mean \"" + near + "\"?");
        }
        // From here options are looked up in the subcommand. get_subcommand throws for a name it
        // does not know, which the check above rules out.
        command = app.get_subcommand(arg);
      }
      continue;
    }
    const bool longName = arg.starts_with("--");
    // In --main=index.html the "=" is at 6, so the four characters from 2 on give main. Without
    // "=" find returns npos, and substr cuts the huge count to the rest of the word. A short
    // option is its one letter: -obook.exe gives o.
    const std::string name = longName ? arg.substr(2, arg.find('=') - 2) : arg.substr(1, 1);
    std::vector<std::string> known = {"help"};
    if (command == &app) known.push_back("version");
    const CLI::Option* match = nullptr;
    for (const CLI::Option* option : command->get_options()) {
      for (const std::string& n : longName ? option->get_lnames() : option->get_snames()) {
        known.push_back(n);
        if (n == name) match = option;
      }
    }
    // Help is accepted at both levels, but version only before the subcommand, since main sets
    // that flag on the app alone.
    if (name == "help" || name == "h" || (command == &app && name == "version")) continue;
    if (!match) {
      // A short option gets no suggestion; the message below would put two dashes before it.
      const std::string near = longName ? bookpack::Nearest(name, known) : std::string();
      return "unknown option \"" + arg + "\"" +
             (command != &app ? " for " + command->get_name() : std::string()) +
             (near.empty() ? "" : "; did you mean \"--" + near + "\"?");
    }
    // The option's value may itself begin with "-" ("-o -"), and is not an option.
    const bool valueAttached = longName ? arg.find('=') != std::string::npos : arg.size() > 2;
    // -o book.exe skips the word book.exe, while -obook.exe carries its value and skips nothing. A
    // flag such as -q has a minimum of 0, so the word after it is still examined.
    if (match->get_expected_min() > 0 && !valueAttached) ++i;
  }
  return {};
}

}  // namespace

// Only the option set-up below runs outside the handlers; it throws on a programming error
// (a clashing option name), which should stop the tool loudly.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  // Named, so that it lives until main returns; a nameless temporary would be destroyed at the end
  // of this statement.
  const bookpack::Utf8Console console;
  CLI::App app{"bookpack: packs a book onto the Pagorin Quivo launcher, and lists, verifies and "
               "extracts book packages.",
               "bookpack"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "bookpack " QUIVO_VERSION);
  app.footer("Example:\n  bookpack build examples/sample-book --main index.html -o book.exe");

  // CLI11 keeps references to these variables and fills them during parse, so they must outlive it
  // and cannot move into a narrower scope.
  bookpack::BuildOptions build;
  std::string bookFolder, output, bookId, launcher;
  auto* buildCommand = app.add_subcommand("build", "Pack a book folder onto a copy of the launcher");
  buildCommand->add_option("BOOK_DIR", bookFolder, "The book's folder")->required();
  buildCommand->add_option("--main", build.mainFile, "The main file, relative to BOOK_DIR")
      ->required();
  buildCommand->add_flag("--run-direct", build.runDirect,
                         "Have the launcher open the main file through the shell");
  buildCommand->add_option("--id", bookId, "Book id, 32 hex digits (default: from the content)")
      ->check(CLI::Validator(CheckBookId, "32HEX", "book id"));
  buildCommand->add_option("--launcher", launcher,
                           "Launcher stub (default: the installed 32-bit launcher.exe, which "
                           "runs on every Windows; launcher-x64.exe runs on 64-bit Windows only "
                           "and finds the same desktop viewer)");
  buildCommand->add_option("-o,--output", output, "The book executable to write")->required();
  buildCommand->add_option("--exclude", build.excludes,
                           "Leave out files and folders matching this glob on the relative path "
                           "(repeatable; \"*.psd\", \"drafts\", \"pages/old/**\")")
      ->allow_extra_args(false)  // one pattern each time: BOOK_DIR after it stays BOOK_DIR
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  buildCommand->add_flag("--include-hidden", build.includeHidden,
                         "Pack hidden files and folders (names beginning with \".\") too; "
                         "version-control folders and system junk stay out");
  buildCommand->add_flag("-q,--quiet", build.quiet, "Print nothing but errors");
  // Bound to plain strings, not to build.dressing: main copies over only those whose option was
  // given, and the option pointers kept below tell which.
  std::string icon, title, publisher, bookVersion, copyright;
  auto* iconOption = buildCommand->add_option(
      "--icon", icon, "The book's icon (.ico, any sizes, PNG images too) in place of the launcher's");
  auto* titleOption = buildCommand->add_option(
      "--title", title, "The book's title: the file description and product name Windows shows");
  auto* publisherOption = buildCommand->add_option("--publisher", publisher, "The publisher (company name)");
  auto* versionOption = buildCommand->add_option("--book-version", bookVersion,
                                                 "The book's version, X.Y.Z or X.Y.Z.W (file and product version)");
  auto* copyrightOption = buildCommand->add_option("--copyright", copyright, "The copyright notice");
  buildCommand->footer(
      "Left out by default: .git .svn .hg .bzr CVS _darcs .gitignore .gitattributes "
      ".DS_Store ._* __MACOSX .Spotlight-V100 .Trashes .fseventsd Thumbs.db ehthumbs.db "
      "desktop.ini $RECYCLE.BIN .directory *~ #*# .#* .*.swp .*.swo, and every other name "
      "beginning with \".\"\n\n"
      "Example:\n  bookpack build examples/sample-book --main index.html -o lighthouse-cat.exe");

  // Shared by list, verify and extract, which works because only one subcommand runs; for build it
  // stays empty.
  std::string packageFile;
  bool json = false;
  auto* listCommand = app.add_subcommand("list", "Show a package's header and entries");
  listCommand->add_option("FILE", packageFile, "A book executable or package")->required();
  listCommand->add_flag("--json", json, "Print JSON (see README.md for the schema)");
  listCommand->footer("Example:\n  bookpack list lighthouse-cat.exe --json");

  bool quietVerify = false;
  auto* verifyCommand = app.add_subcommand(
      "verify", "Check a package as the launcher and Windows would, and every byte of its data");
  verifyCommand->add_option("FILE", packageFile, "A book executable or package")->required();
  verifyCommand->add_flag("-q,--quiet", quietVerify, "Print nothing but problems");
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

  const std::vector<std::string> args = bookpack::Utf8Arguments(argc, argv);
  // Needs every subcommand and option registered above, and must come before parse, whose own
  // error would otherwise be reported first.
  if (const std::string wrong = MistypedWord(app, args); !wrong.empty()) return UsageError(wrong);
  std::vector<const char*> utf8Argv;
  // The pointers lead into the strings of args, so args must stay alive and unchanged until parse
  // is done.
  for (const std::string& a : args) utf8Argv.push_back(a.c_str());
  // The handlers go from derived to base: CallForVersion is a Success and Success a ParseError, so
  // with ParseError first a request for help or the version would end as a usage error.
  try {
    app.parse(static_cast<int>(utf8Argv.size()), utf8Argv.data());
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << '\n';
    return 0;
  } catch (const CLI::Success& e) {  // --help
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return UsageError(e.what());
  }

  try {
    const std::filesystem::path package = bookpack::PathFromUtf8(packageFile);
    if (*buildCommand) {
      build.bookFolder = bookpack::PathFromUtf8(bookFolder);
      build.output = bookpack::PathFromUtf8(output);
      if (!bookId.empty()) build.bookId = Lowered(bookId);
      // Left unset, BuildBook searches its candidate places for a stub; a launcher given here is
      // the only one it tries.
      if (!launcher.empty()) build.launcher = bookpack::PathFromUtf8(launcher);
      // These tests ask whether the option was given, not whether its text is empty, so --title ""
      // still sets a title.
      if (*iconOption) build.dressing.icon = bookpack::PathFromUtf8(icon);
      if (*titleOption) build.dressing.title = title;
      if (*publisherOption) build.dressing.publisher = publisher;
      if (*versionOption) build.dressing.version = bookVersion;
      if (*copyrightOption) build.dressing.copyright = copyright;
      return bookpack::RunBuild(build);
    }
    if (*listCommand) return bookpack::RunList(package, json);
    if (*verifyCommand) return bookpack::RunVerify(package, quietVerify);
    // Only extract is left here: require_subcommand(1) makes parse fail unless exactly one
    // subcommand was given.
    return bookpack::RunExtract(package, bookpack::PathFromUtf8(targetFolder), force, quietExtract);
  } catch (const bookpack::Refusal& e) {
    std::cerr << "bookpack: " << bookpack::ForTerminal(e.what()) << '\n';
    return kRefused;
  } catch (const bookpack::Interrupted& e) {
    std::cerr << "bookpack: " << e.what() << '\n';
    return e.ExitCode();
  } catch (const std::exception& e) {
    // Library errors, such as a filesystem_error, may carry a path in their text, so it goes
    // through ForTerminal as well.
    std::cerr << "bookpack: " << bookpack::ForTerminal(e.what()) << '\n';
    return kRefused;
  }
}
