/*
 * Supplies the arguments in UTF-8, sets the console's output code page, and finds the candidate
 * closest to a mistyped word. On Windows the arguments are read afresh from the process's wide
 * command line, not from argv; elsewhere argv is copied unchanged. The code page is changed for
 * the lifetime of a Utf8Console and then put back.
 */
#include "tools/bookpack/cli/CommandLine.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "platform/base/Handles.h"
#endif

namespace bookpack {
namespace {

// Counts insertions, deletions and replacements of bytes, keeping a single row of the table;
// diagonal saves the value of the previous row that the last step overwrote.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

#ifdef _WIN32
std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The size includes the terminating zero. On failure it is 0, and the one-byte string then
  // shrinks to an empty one.
  std::string out(size > 0 ? static_cast<size_t>(size) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}
#endif

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  const TLocalMemory list(CommandLineToArgvW(GetCommandLineW(), &count));
  auto* const wide = static_cast<wchar_t**>(list.Get());
  std::vector<std::string> out;
  for (int i = 0; wide && i < count; ++i) out.push_back(Utf8(wide[i]));
  return out;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

#ifdef _WIN32
Utf8Console::Utf8Console() : previous_(GetConsoleOutputCP()) { SetConsoleOutputCP(CP_UTF8); }
Utf8Console::~Utf8Console() {
  // Zero means that the code page could not be read, so there is nothing to restore.
  if (previous_ != 0) SetConsoleOutputCP(previous_);
}
#else
Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;
#endif

std::string Nearest(std::string_view word, const std::vector<std::string>& candidates) {
  std::string best;
  // One above the largest distance accepted. For "biuld" it is max(2, 1) + 1 = 3, so "build" at
  // distance 2 is taken. On a tie the earlier candidate stays.
  size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
  for (const std::string& c : candidates) {
    const size_t d = EditDistance(word, c);
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

}  // namespace bookpack
