// A child process started for one test: its handles, its id, a bounded wait for its exit code.
// A child still running when the object goes is ended, so a hung launcher cannot outlive a test.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/base/Handles.h"

namespace e2e {

class Process {
 public:
  // Starts exe with the given argument text (none when empty); throws std::runtime_error when
  // CreateProcessW fails. The narrow form reads both in the ANSI code page.
  static Process Start(const std::string& exe, const std::string& arguments = "");
  static Process Start(const std::wstring& exe, const std::wstring& arguments = L"");

  Process(Process&&) noexcept = default;
  Process& operator=(Process&&) noexcept = default;
  ~Process();

  DWORD Id() const { return id_; }
  bool Running() const;
  // The exit code, or nothing when the process has not ended within timeoutMs.
  std::optional<DWORD> Wait(DWORD timeoutMs) const;

 private:
  Process(TKernelHandle process, DWORD id) : process_(std::move(process)), id_(id) {}

  TKernelHandle process_;
  DWORD id_ = 0;
};

}  // namespace e2e
