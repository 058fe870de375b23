// The launcher executable the end-to-end tests run: this build's own (QUIVO_E2E_LAUNCHER,
// defined per test program), or the one named by the environment variable of the same name,
// for a run on a real Windows machine against a shipped stub.
#pragma once

#include <cstdlib>
#include <string>

#include "BookFiles.h"

namespace e2e {

// The caption the launcher gives its progress dialog while it extracts.
inline constexpr char kDialogCaption[] = "Extracting Files...";

inline std::string LauncherPath() {
  const char* chosen = std::getenv("QUIVO_E2E_LAUNCHER");
  return chosen && *chosen ? chosen : QUIVO_E2E_LAUNCHER;
}

inline const Bytes& LauncherBytes() {
  static const Bytes bytes = ReadWholeFile(LauncherPath());
  return bytes;
}

}  // namespace e2e
