// Test helper: finds the fake desktop viewer (built beside the test programs), sets it up
// through its environment, and reads back the starts it has logged.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Handles.h"

struct TViewerStart {
  DWORD processId = 0;
  std::string commandLine;
};

// The folder of the running program, with a trailing "\".
inline std::string OwnFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

inline std::string FakeViewerPath() { return OwnFolder() + "fakeviewer.exe"; }

// The text in double quotes. (Built by appending: GCC 12 warns wrongly about "..." + string.)
inline std::string Quoted(const std::string& text) {
  std::string quoted(1, '"');
  quoted.append(text).push_back('"');
  return quoted;
}

// The command line that the launcher gives the viewer for a book.
inline std::string ViewerCommandLine(const std::string& viewer, const std::string& book) {
  return Quoted(viewer).append(" ").append(Quoted(book));
}

// An environment variable set for as long as the holder lives (children inherit it).
class TScopedEnvironment {
 public:
  TScopedEnvironment(std::string name, const std::string& value) : FName(std::move(name)) {
    char old[1024];
    const DWORD length = GetEnvironmentVariableA(FName.c_str(), old, sizeof old);
    if (length > 0 && length < sizeof old) FOld = std::string(old, length);
    SetEnvironmentVariableA(FName.c_str(), value.c_str());
  }
  ~TScopedEnvironment() { SetEnvironmentVariableA(FName.c_str(), FOld ? FOld->c_str() : nullptr); }
  TScopedEnvironment(const TScopedEnvironment&) = delete;
  TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

 private:
  std::string FName;
  std::optional<std::string> FOld;
};

// The log that every fake viewer started while it lives writes to; empty at the start.
class TFakeViewerLog {
 public:
  explicit TFakeViewerLog(std::string path = OwnFolder() + "fakeviewer-test.log")
      : FPath(std::move(path)), FEnvironment("FAKEVIEWER_LOG", FPath) {
    DeleteFileA(FPath.c_str());
  }
  ~TFakeViewerLog() { DeleteFileA(FPath.c_str()); }
  TFakeViewerLog(const TFakeViewerLog&) = delete;
  TFakeViewerLog& operator=(const TFakeViewerLog&) = delete;

  const std::string& Path() const { return FPath; }

  std::vector<TViewerStart> Starts() const {
    std::vector<TViewerStart> starts;
    std::ifstream log(FPath, std::ios::binary);
    std::string line;
    while (std::getline(log, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      starts.push_back(
          {static_cast<DWORD>(std::strtoul(line.c_str(), nullptr, 10)), line.substr(tab + 1)});
    }
    return starts;
  }

 private:
  std::string FPath;
  TScopedEnvironment FEnvironment;
};

// Whether the process with that id has ended (or is gone).
inline bool ProcessEnded(DWORD processId) {
  const TKernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  if (!process) return true;
  const bool ended = WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
  return ended;
}

// Waits until the process with that id has ended, at most the given time.
inline bool WaitForProcessEnd(DWORD processId, DWORD milliseconds) {
  const TKernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  if (!process) return true;
  const bool ended = WaitForSingleObject(process.Get(), milliseconds) == WAIT_OBJECT_0;
  return ended;
}
