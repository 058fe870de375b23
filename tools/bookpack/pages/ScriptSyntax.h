// Whether a script parses as the reader's engine parses it: ECMAScript 5.1 with `let` and
// `const` (the only later syntax that engine takes), and where and why it does not. Scripts
// are compiled by Duktape's compiler in a heap of their own with a memory limit, never run.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/bookpack/pages/ScriptTokens.h"

namespace bookpack {

// What a script the engine cannot parse fails on.
struct SyntaxFailure {
  size_t line = 0;
  size_t column = 0;          // 0 when only the line is known
  std::string construct;      // in words: "an arrow function", "a class" ...; empty if unnamed
  std::string parserMessage;  // the parser's own words, when the construct has no name
};

// A script the check cannot judge: larger than kScriptParseLimit, nested deeper than the
// parser's bound, with more constants in one function than it holds (a data script of tens
// of thousands of strings), or needing more memory than its heap may take. It is left
// unchecked rather than named as broken.
struct SyntaxUnchecked {
  std::string reason;
};

// Far larger than any real bundle (the largest framework builds are a few MiB); the parser's
// memory grows with the script.
inline constexpr size_t kScriptParseLimit = size_t{12} * 1024 * 1024;

// A later construct the lexer's tokens show, in words, at the token tokens[index].
struct LaterConstruct {
  size_t index;
  std::string_view words;
  bool parserRefusesIt;  // false for the few that the configured parser takes but the engine not
};

// Each construct of a later edition of the language that the tokens show, in order, until
// `visit` returns false. Only syntax the engine refuses is named; `let` and `const` are not.
void FindLaterConstructs(std::string_view ascii, const std::vector<ScriptToken>& tokens,
                         const std::function<bool(const LaterConstruct&)>& visit);

// A compiler running on a hostile script may ask for a lot of memory; its heap takes at most
// this much (a real bundle takes some 20 times its size), and a script that needs more is left
// unchecked.
inline constexpr size_t kScriptHeapLimit = size_t{768} * 1024 * 1024;

class ScriptParser {
 public:
  explicit ScriptParser(size_t heapLimit = kScriptHeapLimit);
  ~ScriptParser();
  ScriptParser(const ScriptParser&) = delete;
  ScriptParser& operator=(const ScriptParser&) = delete;

  struct Result {
    std::optional<SyntaxFailure> failure;
    std::optional<SyntaxUnchecked> unchecked;
    bool Parses() const { return !failure && !unchecked; }
  };
  // One script, as AsciiScript gives it, with its tokens.
  Result Check(std::string_view ascii, const std::vector<ScriptToken>& tokens);

 private:
  struct Heap;
  std::unique_ptr<Heap> heap_;
};

}  // namespace bookpack
