// bookpack: the publishers' tool that packs a book onto the launcher, and lists, verifies and
// extracts packages. Each command registers itself; this file only assembles them and turns
// what goes wrong into messages and exit codes: 0 done, 1 input refused, 2 usage error.
#include <iostream>
#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/bookpack/cli/BuildCommand.h"
#include "tools/bookpack/cli/CommandLine.h"
#include "tools/bookpack/cli/ExtractCommand.h"
#include "tools/bookpack/cli/ListCommand.h"
#include "tools/bookpack/cli/VerifyCommand.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TerminalText.h"

namespace {

constexpr int kRefused = 1;
constexpr int kUsageError = 2;

int UsageError(const std::string& message) {
  std::cerr << "bookpack: " << bookpack::ForTerminal(message)
            << "\nRun with --help for more information.\n";
  return kUsageError;
}

std::vector<std::string> SubcommandNames(const CLI::App& tool) {
  std::vector<std::string> names;
  for (const CLI::App* command : tool.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(command->get_name());
  }
  return names;
}

std::vector<std::string> LongOptionNames(const CLI::App& command) {
  std::vector<std::string> names = {"help"};
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back(name);
  }
  return names;
}

// CLI11 reports a mistyped command as a missing one, and a mistyped option as whichever
// required option it then misses. The words it could not place are kept with the command that
// met them, so the message names the word that was wrong and, from the names the parser knows,
// the one probably meant; empty when no word was out of place.
std::string MistypedWord(const CLI::App& tool) {
  const std::vector<CLI::App*> chosen = tool.get_subcommands();
  if (chosen.empty()) {
    for (const std::string& word : tool.remaining()) {
      if (word.starts_with("-")) continue;
      const std::vector<std::string> commands = SubcommandNames(tool);
      const std::string near = bookpack::Nearest(word, commands);
      return "unknown command \"" + word + "\"" +
             (near.empty() ? "; the commands are build, list, verify and extract"
                           : "; did you mean \"" + near + "\"?");
    }
    return {};
  }
  const CLI::App& command = *chosen.front();
  std::vector<std::string> words = command.remaining();
  for (const std::string& word : tool.remaining()) words.push_back(word);
  for (const std::string& word : words) {
    if (word.size() < 2 || word[0] != '-' || word == "--") continue;
    const bool longName = word.starts_with("--");
    const std::string near =
        longName ? bookpack::Nearest(word.substr(2, word.find('=') - 2), LongOptionNames(command))
                 : std::string();
    return "unknown option \"" + word + "\" for " + command.get_name() +
           (near.empty() ? "" : "; did you mean \"--" + near + "\"?");
  }
  return {};
}

}  // namespace

// Only the set-up of the commands runs outside the handlers; it throws on a programming error
// (a clashing option name), which should stop the tool loudly.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  const bookpack::Utf8Console console;
  CLI::App tool{
      "bookpack: packs a book onto the Pagorin Quivo launcher, and lists, verifies and "
      "extracts book packages.",
      "bookpack"};
  tool.require_subcommand(1);
  tool.set_version_flag("--version", "bookpack " QUIVO_VERSION);
  tool.footer("Example:\n  bookpack build examples/sample-book --main index.html -o book.exe");

  std::vector<std::unique_ptr<bookpack::Command>> commands;
  commands.push_back(bookpack::MakeBuildCommand());
  commands.push_back(bookpack::MakeListCommand());
  commands.push_back(bookpack::MakeVerifyCommand());
  commands.push_back(bookpack::MakeExtractCommand());
  std::vector<std::pair<const CLI::App*, bookpack::Command*>> registered;
  for (const auto& command : commands)
    registered.emplace_back(&command->Register(tool), command.get());

  const std::vector<std::string> args = bookpack::Utf8Arguments(argc, argv);
  std::vector<const char*> utf8Argv;
  for (const std::string& a : args) utf8Argv.push_back(a.c_str());
  try {
    tool.parse(static_cast<int>(utf8Argv.size()), utf8Argv.data());
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << '\n';
    return 0;
  } catch (const CLI::Success& e) {  // --help
    return tool.exit(e);
  } catch (const CLI::ParseError& e) {
    const std::string wrong = MistypedWord(tool);
    return UsageError(wrong.empty() ? e.what() : wrong);
  }

  try {
    for (const auto& [part, command] : registered) {
      if (part->parsed()) return command->Run();
    }
    return UsageError("no command given");
  } catch (const bookpack::Refusal& e) {
    std::cerr << "bookpack: " << bookpack::ForTerminal(e.what()) << '\n';
    return kRefused;
  } catch (const std::exception& e) {
    std::cerr << "bookpack: " << bookpack::ForTerminal(e.what()) << '\n';
    return kRefused;
  }
}
