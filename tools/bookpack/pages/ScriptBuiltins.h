// The built-ins that scripts of later browsers expect and the reader's engine lacks, and where a
// script uses them without testing for them or providing them first.
#pragma once

#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/bookpack/pages/ScriptTokens.h"

namespace bookpack {

struct MissingBuiltin {
  enum class Form {
    Global,       // a global name: Promise, fetch
    Constructor,  // a global the engine has but cannot construct: only `new X` is a use
    Static,       // a function of a global object: Object.assign
    Method,       // a method of every array or string: x.includes(...)
  };
  std::string_view shown;  // as the report names it
  Form form;
  std::string_view owner;   // Static: the object ("Object"); empty otherwise
  std::string_view member;  // the name a script writes and a polyfill defines
  bool polyfillable;        // false when no script can provide it
  std::string_view why;     // what the engine has instead, in a few words
};

// Every built-in the checks look for, in one table.
std::span<const MissingBuiltin> MissingBuiltins();

struct BuiltinUse {
  const MissingBuiltin* builtin;
  size_t line;
  size_t column;
};

// What one script does with the missing built-ins.
struct BuiltinFacts {
  // The first unguarded use of each built-in that the script does not itself provide, in the
  // order of the script.
  std::vector<BuiltinUse> uses;
  // The member names the script provides (by assignment, a declaration, defineProperty or a
  // polyfill's table of functions), for the scripts the page runs after it.
  std::set<std::string, std::less<>> provides;
};

// A use is unguarded unless the script tests for the built-in somewhere (typeof X, X || ...,
// X && ..., X ? ..., !X, if (X), "X" in ...): a script that tests is taken to know what to do
// without it.
BuiltinFacts ReadBuiltinFacts(std::string_view ascii, const std::vector<ScriptToken>& tokens);

}  // namespace bookpack
