// Every script a page runs, judged as the reader's engine will run it, in the page's order: a
// script that does not parse, a module script (which the engine never runs), and a built-in the
// engine lacks that no script run before provides. Each of these stops the page, or the part of
// it that the script draws, from working in the reader's window.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/bookpack/pages/ScriptBuiltins.h"
#include "tools/bookpack/pages/ScriptSyntax.h"

namespace bookpack {

struct PageScript {
  enum class Kind { Classic, Module };
  Kind kind = Kind::Classic;
  std::string src;        // the address as written; empty for an inline script
  std::string_view text;  // an inline script's text, in the page
  size_t line = 1;        // where an inline script's text starts in the page
  size_t column = 1;
  bool noModule = false;  // marked as the fallback for browsers without modules
};

// The page's <script> elements that the engine runs as JavaScript (no type, or a JavaScript
// one; `nomodule` changes nothing for an engine that does not know modules) and its module
// scripts, in document order. Scripts of other types or languages (templates, data, VBScript)
// are left out.
std::vector<PageScript> FindPageScripts(std::string_view page);

enum class ScriptProblem { Syntax, Module, BuiltinMissing };

struct ScriptFinding {
  ScriptProblem problem;
  std::string script;  // the book's file, or the page itself for an inline script
  size_t line = 0;     // in that file; 0 when there is none
  size_t column = 0;   // 0 when not known
  std::string message;
};

// A script file of the book that a page's src names.
struct BookScript {
  size_t index;      // for the reader
  std::string name;  // as the book names it
};

// The scripts of a book's pages. A script file is parsed once however many pages run it, and
// each fault of it is named once, with the first page that runs it.
class ScriptChecks {
 public:
  using Locate = std::function<std::optional<BookScript>(std::string_view src)>;
  using Read = std::function<std::string(size_t index)>;
  explicit ScriptChecks(Read read);

  // The findings of one page's scripts; `locate` finds the file a src names in the book (a
  // missing or outside file is the references' to report, and is passed over here).
  std::vector<ScriptFinding> CheckPage(std::string_view pageName, std::string_view page,
                                       const Locate& locate);

 private:
  struct Checked {
    ScriptParser::Result syntax;
    BuiltinFacts facts;
    bool syntaxReported = false;
    std::set<const MissingBuiltin*> builtinsReported;
  };
  Checked CheckText(std::string_view raw);
  // Judges a classic script, inline or the book's file, after the ones the page ran before.
  void Judge(std::string_view pageName, const PageScript& script,
             const std::optional<BookScript>& file, std::set<std::string, std::less<>>& provided,
             std::vector<ScriptFinding>& out);

  Read read_;
  std::optional<ScriptParser> parser_;  // made with the first script: it builds a heap
  std::unordered_map<size_t, Checked> files_;
  std::set<size_t> modulesReported_;
};

}  // namespace bookpack
