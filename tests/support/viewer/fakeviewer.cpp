// A stand-in for the desktop book viewer, for tests of the launcher. It records how it was
// started, stays for a while, and ends with a chosen exit code; it can also hand the book on to
// a child copy of itself and end at once, as some viewers do.
//
// Settings, each from an argument or else from the environment (the launcher passes its own
// environment on, and only the quoted book path as argument):
//   --log=PATH       FAKEVIEWER_LOG        file that gets one line per start: "<pid>\t<command
//                                          line>"; default fakeviewer.log beside the program
//   --live-ms=N      FAKEVIEWER_LIVE_MS    how long to stay, in milliseconds (default 0)
//   --exit-code=N    FAKEVIEWER_EXIT_CODE  exit code (default 0; 259 is allowed)
//   --child-ms=N     FAKEVIEWER_CHILD_MS   start a copy that stays N ms, then end at once
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/base/Handles.h"

namespace {

std::string Environment(const char* name) {
  char value[1024];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

// The value of "--name=value" among the arguments, else the environment variable, else "".
std::string Setting(int argc, char** argv, const std::string& option, const char* variable) {
  const std::string prefix = "--" + option + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind(prefix, 0) == 0) return argument.substr(prefix.size());
  }
  return Environment(variable);
}

unsigned long Number(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 0); }

std::string OwnPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

void Record(const std::string& logPath) {
  // Appending in one write keeps the lines of a parent and its child whole.
  const std::string line =
      std::to_string(GetCurrentProcessId()) + "\t" + GetCommandLineA() + "\r\n";
  const TKernelHandle log(CreateFileA(logPath.c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!log) return;
  DWORD written = 0;
  WriteFile(log.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Starts a copy of this program that stays for childMs and logs to the same file; the book
// argument is passed on. The copy's handles are not kept: nobody waits for it here.
void StartChild(const std::string& logPath, unsigned long childMs, const std::string& book) {
  std::string commandLine = "\"";
  commandLine.append(OwnPath()).append("\" --child-ms=0 --exit-code=0 --live-ms=");
  commandLine.append(std::to_string(childMs)).append(" \"--log=").append(logPath);
  commandLine.append("\" \"").append(book).append("\"");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  TProcessInformation process;
  CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                 &startup, &process);
}

}  // namespace

int main(int argc, char** argv) {
  std::string logPath = Setting(argc, argv, "log", "FAKEVIEWER_LOG");
  if (logPath.empty()) {
    const std::string self = OwnPath();
    logPath = self.substr(0, self.find_last_of('\\') + 1) + "fakeviewer.log";
  }
  Record(logPath);

  const unsigned long childMs = Number(Setting(argc, argv, "child-ms", "FAKEVIEWER_CHILD_MS"));
  if (childMs > 0) {
    StartChild(logPath, childMs, argc > 1 ? argv[argc - 1] : "");
    return 0;
  }
  Sleep(Number(Setting(argc, argv, "live-ms", "FAKEVIEWER_LIVE_MS")));
  return static_cast<int>(Number(Setting(argc, argv, "exit-code", "FAKEVIEWER_EXIT_CODE")));
}
