// A bookpack command: it adds itself, its options and its help to the tool's command line, and
// runs itself once the command line has chosen it and filled in its options.
#pragma once

namespace CLI {
class App;
}

namespace bookpack {

class Command {
 public:
  virtual ~Command() = default;
  // Adds the command to the tool's command line and returns the command's own part of it.
  virtual CLI::App& Register(CLI::App& tool) = 0;
  // Returns the exit code; refusals are thrown as Refusal.
  virtual int Run() = 0;
};

}  // namespace bookpack
