// Starting, waiting for and, when a test gives up on it, ending a child process.
#include "tests/e2e/Process.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace e2e {

namespace {

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(
      static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                              wide.data(), static_cast<int>(wide.size()))));
  return wide;
}

std::string Utf8(const std::wstring& text) {
  std::string bytes(text.size() * 3, '\0');
  bytes.resize(static_cast<size_t>(
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                          static_cast<int>(bytes.size()), nullptr, nullptr)));
  return bytes;
}

}  // namespace

Process Process::Start(const std::string& exe, const std::string& arguments) {
  return Start(Wide(exe), Wide(arguments));
}

Process Process::Start(const std::wstring& exe, const std::wstring& arguments) {
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Wine answers ERROR_INTERNAL_ERROR when the new process died in its loader before it got to
  // the program (seen now and then on a loaded machine). The program never ran, so a second
  // start is the same run; an image that cannot start at all fails every attempt.
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(exe.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &info))
      break;
    const DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == kAttempts)
      throw std::runtime_error("CreateProcessW failed for " + Utf8(exe) + ", error " +
                               std::to_string(error) + " (attempt " + std::to_string(attempt) +
                               ")");
    std::fprintf(stderr, "note: %s did not start (error %lu), starting it again\n",
                 Utf8(exe).c_str(), static_cast<unsigned long>(error));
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
