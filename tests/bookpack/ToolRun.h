// Runs the bookpack executable as a publisher would, capturing its exit code and output in the
// test's scratch folder. Shared by the Linux tests and the Windows tests that run bookpack.exe
// under wine.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace bookpack::testing {

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

inline Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const fs::path& path) {
  const Bytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

inline void WriteBytes(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const fs::path& path, std::string_view text) {
  WriteBytes(path, Bytes(text.begin(), text.end()));
}

// Every file below a folder, relative, sorted: to show that nothing else appeared.
inline std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    out.push_back(entry.path().lexically_relative(folder).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

using ScratchFolder = testsupport::ScratchFolder;

struct ToolResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string Quoted(const std::string& arg) { return "\"" + arg + "\""; }

// A path in UTF-8, whatever the system's code page.
inline std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Permission checks do not apply to root, so a test of an unreadable file runs the tool as
// an unprivileged user when it runs as root itself.
enum class Privilege { AsIs, Unprivileged };

// Runs `tool args...` through the system shell with both outputs sent to files in scratch.
// Arguments are UTF-8; on Windows the command line is handed over as Unicode.
inline ToolResult RunTool(const fs::path& tool, const std::vector<std::string>& args,
                          const ScratchFolder& scratch, Privilege privilege = Privilege::AsIs) {
  const fs::path out = scratch / "tool.out";
  const fs::path err = scratch / "tool.err";
  std::string command = Quoted(Utf8(tool));
#ifndef _WIN32
  if (privilege == Privilege::Unprivileged && geteuid() == 0) {
    command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
  }
#else
  (void)privilege;
#endif
  for (const std::string& arg : args) command += " " + Quoted(arg);
  command += " >" + Quoted(Utf8(out)) + " 2>" + Quoted(Utf8(err));
#ifdef _WIN32
  // cmd.exe strips the outer quotes of a command line that starts with one.
  command = "\"" + command + "\"";
  std::wstring wide(command.size(), L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, command.data(),
                                                      static_cast<int>(command.size()), wide.data(),
                                                      static_cast<int>(wide.size()))));
  const int status = _wsystem(wide.c_str());
#else
  const int status = std::system(command.c_str());
#endif
  ToolResult result;
#ifdef _WIN32
  result.exitCode = status;
#else
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
  result.out = ReadText(out);
  result.err = ReadText(err);
  fs::remove(out);
  fs::remove(err);
  return result;
}

}  // namespace bookpack::testing
