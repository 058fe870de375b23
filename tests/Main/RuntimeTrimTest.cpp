// The launcher's trimmed runtime: a fault of our own that the C++ library reports (an index
// past the end, an empty function called, a number that is none) raises the platform's
// Exception, which the top-level report shows with exit code 1, instead of ending the process
// without a word. A program of its own without GoogleTest: the test framework pulls in the
// library's own throw helpers, which cannot be linked beside their replacements.
#include <cstdio>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/base/Exceptions.h"

namespace {

struct LibraryFault {
  const char* what;
  std::function<void()> fault;
  const char* text;
};

// Empty when the fault raised exactly Exception with the text, else what went wrong.
std::string Check(const LibraryFault& c) {
  try {
    c.fault();
  } catch (const Exception& raised) {
    if (typeid(raised) != typeid(Exception)) return std::string("raised ") + raised.ClassName();
    if (raised.Message() != c.text) return "raised \"" + raised.Message() + "\"";
    return {};
  } catch (const std::exception& raised) {
    return std::string("raised the library's ") + typeid(raised).name() + ": " + raised.what();
  }
  return "raised nothing";
}

}  // namespace

int main() {
  const char* volatile noText = nullptr;
  const std::vector<LibraryFault> cases = {
      {"string index", [] { (void)std::string("abc").at(3); }, "Range check error"},
      {"vector index", [] { (void)std::vector<int>(2).at(5); }, "Range check error"},
      {"string from a null pointer", [&] { (void)std::string(noText); }, "Logic error"},
      {"empty function", [] { std::function<void()>()(); }, "Empty function called"},
      {"not a number", [] { (void)std::stoi("x"); }, "Invalid argument"},
  };
  int failed = 0;
  for (const LibraryFault& c : cases) {
    const std::string problem = Check(c);
    std::printf("%s %s%s%s\n", problem.empty() ? "ok  " : "FAIL", c.what,
                problem.empty() ? "" : ": ", problem.c_str());
    if (!problem.empty()) ++failed;
  }
  std::printf("%d passed, %d failed\n", static_cast<int>(cases.size()) - failed, failed);
  return failed == 0 ? 0 : 1;
}
