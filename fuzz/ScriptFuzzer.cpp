// libFuzzer entry for the script checks, which read the pages and scripts of books that verify
// is given: every input is a page and the one script file every src of it names, split at the
// first NUL byte (without one, the whole input is both). A crash, a leak, or a sanitizer's
// report is a fault; findings are not.
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/bookpack/pages/ScriptCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string page(input.substr(0, cut));
  const std::string script(cut == std::string_view::npos ? input : input.substr(cut + 1));
  bookpack::ScriptChecks checks([&](size_t) { return script; });
  const auto locate = [](std::string_view src) -> std::optional<bookpack::BookScript> {
    return bookpack::BookScript{src.size() % 2, std::string(src)};  // two files, one text
  };
  (void)checks.CheckPage("index.html", page, locate);

  // The parser and the built-in reading on the script alone, as the pages may not name it.
  bookpack::ScriptParser parser;
  const std::string ascii = bookpack::AsciiScript(script);
  const std::vector<bookpack::ScriptToken> tokens = bookpack::TokenizeScript(ascii);
  (void)parser.Check(ascii, tokens);
  (void)bookpack::ReadBuiltinFacts(ascii, tokens);
  return 0;
}
