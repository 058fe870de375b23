// bookpack build: packs a book folder onto a copy of the launcher stub.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/bookpack/cli/Command.h"
#include "tools/bookpack/stub/StubDressing.h"

namespace bookpack {

struct BuildOptions {
  std::filesystem::path bookFolder;
  std::string mainFile;  // relative; "/" is accepted and turned into "\"
  bool runDirect = false;
  std::optional<std::string> bookId;  // 32 hex digits; derived from the content when absent
  std::optional<std::filesystem::path> launcher;
  std::filesystem::path output;
  bool quiet = false;                 // errors only
  std::vector<std::string> excludes;  // glob patterns on the relative path
  bool includeHidden = false;
  bool strict = false;       // a warning refuses the book, as an error does
  DressingOptions dressing;  // none given: the stub is copied byte for byte
};

// Returns the exit code; refusals are thrown as Refusal, interruptions as Interrupted.
int RunBuild(const BuildOptions& options);

std::unique_ptr<Command> MakeBuildCommand();

}  // namespace bookpack
