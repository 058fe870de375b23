// Starting, waiting for and, when a test gives up on it, ending a child process.
#include "tests/e2e/Process.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace e2e {

Process Process::Start(const std::string& exe, const std::string& arguments) {
  std::string commandLine = "\"" + exe + "\"";
  if (!arguments.empty()) commandLine += " " + arguments;
  std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back('\0');

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Wine answers ERROR_INTERNAL_ERROR when the new process died in its loader before it got to
  // the program (seen now and then on a loaded machine). The program never ran, so a second
  // start is the same run; an image that cannot start at all fails every attempt.
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessA(exe.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &info))
      break;
    const DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == kAttempts)
      throw std::runtime_error("CreateProcessA failed for " + exe + ", error " +
                               std::to_string(error) + " (attempt " + std::to_string(attempt) +
                               ")");
    std::fprintf(stderr, "note: %s did not start (error %lu), starting it again\n", exe.c_str(),
                 static_cast<unsigned long>(error));
    Sleep(200);
  }
  // Only the process is waited for: its thread's handle goes at once.
  const TKernelHandle thread(info.hThread);
  return Process(TKernelHandle(info.hProcess), info.dwProcessId);
}

Process::~Process() {
  if (process_ && Running()) {
    TerminateProcess(process_.Get(), 0xDEAD);
    WaitForSingleObject(process_.Get(), 5000);
  }
}

bool Process::Running() const { return WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT; }

std::optional<DWORD> Process::Wait(DWORD timeoutMs) const {
  if (WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(process_.Get(), &code)) return std::nullopt;
  return code;
}

}  // namespace e2e
