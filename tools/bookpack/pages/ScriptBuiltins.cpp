// Finds uses of the missing built-ins by the tokens around each name: no type is known, so a
// method such as find counts as the built-in's wherever it is called, unless some script of the
// page provides a function of that name (as jQuery provides its own find).
#include "tools/bookpack/pages/ScriptBuiltins.h"

#include <array>
#include <map>
#include <unordered_map>

namespace bookpack {
namespace {

using Form = MissingBuiltin::Form;

// Rows are found by their member name, and that name alone links uses, tests and definitions, so
// no member stands in two rows. Uses point at these rows and compare them by address; the table
// lives as long as the program, which keeps those pointers valid.
constexpr std::array kTable = std::to_array<MissingBuiltin>({
    {"Promise", Form::Global, "", "Promise", true,
     "promises came with ES2015; the engine has none, a polyfill must provide them"},
    {"fetch", Form::Global, "", "fetch", true,
     "a web interface of later browsers; the engine loads with XMLHttpRequest only"},
    {"Proxy", Form::Global, "", "Proxy", false,
     "intercepts every property access of an object, which only an engine can do: no script can "
     "provide it, the script must be one built without it"},
    {"Symbol", Form::Global, "", "Symbol", true,
     "a type of value that came with ES2015; polyfills provide only part of it"},
    {"Reflect", Form::Global, "", "Reflect", true, "came with ES2015"},
    {"WeakRef", Form::Global, "", "WeakRef", true, "came with ES2021"},
    {"URL", Form::Constructor, "", "URL", true,
     "the engine's URL object only makes object URLs: new URL(...) fails"},
    {"URLSearchParams", Form::Global, "", "URLSearchParams", true,
     "a web interface of later browsers"},
    {"requestIdleCallback", Form::Global, "", "requestIdleCallback", true,
     "a web interface of later browsers; the engine has setTimeout"},
    {"IntersectionObserver", Form::Global, "", "IntersectionObserver", true,
     "a web interface of later browsers"},
    {"ResizeObserver", Form::Global, "", "ResizeObserver", true,
     "a web interface of later browsers"},
    {"customElements", Form::Global, "", "customElements", true,
     "custom elements are a web interface of later browsers"},
    {"TextEncoder", Form::Global, "", "TextEncoder", true, "a web interface of later browsers"},
    {"TextDecoder", Form::Global, "", "TextDecoder", true, "a web interface of later browsers"},
    {"AbortController", Form::Global, "", "AbortController", true,
     "a web interface of later browsers"},
    {"queueMicrotask", Form::Global, "", "queueMicrotask", true,
     "a web interface of later browsers"},
    {"globalThis", Form::Global, "", "globalThis", true,
     "came with ES2020; the engine has window and self"},
    {"Object.assign", Form::Static, "Object", "assign", true, "came with ES2015"},
    {"Object.entries", Form::Static, "Object", "entries", true, "came with ES2017"},
    {"Object.values", Form::Static, "Object", "values", true, "came with ES2017"},
    {"Object.fromEntries", Form::Static, "Object", "fromEntries", true, "came with ES2019"},
    {"Array.from", Form::Static, "Array", "from", true, "came with ES2015"},
    {"Array.of", Form::Static, "Array", "of", true, "came with ES2015"},
    {"Number.isNaN", Form::Static, "Number", "isNaN", true,
     "came with ES2015; the engine has the global isNaN"},
    {"Number.isInteger", Form::Static, "Number", "isInteger", true, "came with ES2015"},
    {"Math.trunc", Form::Static, "Math", "trunc", true, "came with ES2015"},
    {"Math.sign", Form::Static, "Math", "sign", true, "came with ES2015"},
    {"Array.prototype.includes or String.prototype.includes", Form::Method, "", "includes", true,
     "came with ES2015 (strings) and ES2016 (arrays); the engine has indexOf"},
    {"Array.prototype.find", Form::Method, "", "find", true, "came with ES2015"},
    {"Array.prototype.findIndex", Form::Method, "", "findIndex", true, "came with ES2015"},
    {"String.prototype.startsWith", Form::Method, "", "startsWith", true, "came with ES2015"},
    {"String.prototype.endsWith", Form::Method, "", "endsWith", true, "came with ES2015"},
    {"String.prototype.padStart", Form::Method, "", "padStart", true, "came with ES2017"},
    {"String.prototype.padEnd", Form::Method, "", "padEnd", true, "came with ES2017"},
});

// A built-in reached through one of these is the same as the bare name: window.Promise counts as
// Promise, app.Promise does not.
bool IsGlobalObject(std::string_view name) {
  return name == "window" || name == "self" || name == "globalThis";
}

// What follows a built-in when the script only tests whether the engine has it.
bool IsTestAfter(std::string_view text) {
  return IsOneOf(text, {"||", "&&", "?", "==", "===", "!=", "!=="});
}

// Walks the tokens once, noting first uses, tests and definitions separately, and weighs them
// against each other only at the end. The sets hold views into the script's text and the tokens
// are held by reference, so both must outlive the reader.
class FactsReader {
 public:
  FactsReader(std::string_view ascii, const std::vector<ScriptToken>& tokens)
      : ascii_(ascii), tokens_(tokens) {
    for (const MissingBuiltin& b : kTable) byMember_[b.member].push_back(&b);
  }

  BuiltinFacts Run() {
    for (size_t i = 0; i < tokens_.size(); ++i) {
      switch (tokens_[i].kind) {
        case ScriptToken::Kind::Name:
          Name(i);
          break;
        case ScriptToken::Kind::String:
          // "includes" in Array.prototype
          if (Text(i + 1) == "in") tested_.emplace(Unquoted(i));
          break;
        default:
          break;
      }
    }
    // Filtering waits until the whole script is read, because a test or definition further down
    // also clears a use above it: a "window.Promise && ..." near the end silences an earlier "new
    // Promise(...)".
    BuiltinFacts facts;
    for (const auto& [position, use] : firstUse_) {
      const MissingBuiltin& b = *use.builtin;
      if (tested_.contains(b.member)) continue;
      // A definition does not excuse a built-in that no script can provide: a script that assigns
      // its own Proxy still has its use of Proxy reported.
      if (b.polyfillable && provides_.contains(b.member)) continue;
      facts.uses.push_back(use);
    }
    // Copied into strings of their own, since the views end with the script's text while the
    // page's later scripts are still judged against these names.
    for (std::string_view name : provides_) facts.provides.emplace(name);
    return facts;
  }

 private:
  // Past the last token this gives an empty text, which equals no operator or keyword, so callers
  // look ahead without checking the range.
  std::string_view Text(size_t i) const {
    return i < tokens_.size() ? TokenText(ascii_, tokens_[i]) : std::string_view();
  }
  // i may be "before the first token": the index wraps and Text gives nothing.
  std::string_view TextBefore(size_t i, size_t back) const {
    return i >= back ? Text(i - back) : std::string_view();
  }
  bool IsName(size_t i) const {
    return i < tokens_.size() && tokens_[i].kind == ScriptToken::Kind::Name;
  }
  // Drops one quote character at each end and leaves escapes as written.
  std::string_view Unquoted(size_t i) const {
    const std::string_view text = Text(i);
    return text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
  }

  // defineProperty(target, "name", ...): the first string among its arguments.
  void DefinePropertyCall(size_t i) {
    // Depth 1 is the call's own argument list. In defineProperty(window["x"], "fetch", {...}) the
    // "x" lies at depth 2 and is passed over, so "fetch" is taken. If the list closes before a
    // string is met, as with a computed name, nothing is noted.
    int depth = 0;
    for (size_t k = i + 1; k < tokens_.size(); ++k) {
      const std::string_view t = Text(k);
      if (t == "(" || t == "[" || t == "{") {
        ++depth;
      } else if (t == ")" || t == "]" || t == "}") {
        if (--depth <= 0) return;
      } else if (depth == 1 && tokens_[k].kind == ScriptToken::Kind::String) {
        provides_.insert(Unquoted(k));
        return;
      }
    }
  }

  // Whether a name, the last of the dotted chain, is the built-in b.
  static bool Refers(const MissingBuiltin& b, const std::vector<std::string_view>& chain,
                     bool afterDot) {
    const size_t n = chain.size();
    switch (b.form) {
      case Form::Global:
      case Form::Constructor:
        // A bare name must not follow a dot: in load().Promise the chain is just "Promise", but it
        // is a property of some result, not the global.
        return n == 1 ? !afterDot : (n == 2 && IsGlobalObject(chain[0]));
      case Form::Static:
        // The owner must match, so Object.assign and window.Object.assign count while _.assign
        // does not.
        return (n == 2 && chain[0] == b.owner) ||
               (n == 3 && IsGlobalObject(chain[0]) && chain[1] == b.owner);
      case Form::Method:
        // The object's type is unknown, so any dotted name will do here; Name then asks for a call
        // as well.
        return afterDot;
    }
    return false;
  }

  void Name(size_t i) {
    const std::string_view name = Text(i);
    const std::string_view before = TextBefore(i, 1);
    const std::string_view after = Text(i + 1);
    // Comes before the table lookup, which returns early for names that are not in the table, as
    // defineProperty is not.
    if (name == "defineProperty" && after == "(") DefinePropertyCall(i);
    const auto entries = byMember_.find(name);
    if (entries == byMember_.end()) return;

    // A key of an object literal: a polyfill's table of functions ({assign: function ...}).
    if (after == ":" && (before == "{" || before == ",")) {
      // Only a function, an object or a name as the value can be a definition. With any other
      // value, as in {values: 3}, the key is plain data; either way it is no use of the built-in.
      const std::string_view value = Text(i + 2);
      if (value == "function" || value == "{" || IsName(i + 2)) provides_.insert(name);
      return;
    }
    // The chain of names this one ends: window.Promise, Array.prototype.find. No form needs
    // more than four names, and a longer walk back would make a chain of a million names cost
    // a million steps for each of them.
    size_t start = i;
    // The cap must stay above the three names Refers accepts: cut to three, a.window.Object.assign
    // would pass for window.Object.assign.
    for (int names = 1; names < 4 && start >= 2 && TextBefore(start, 1) == "." && IsName(start - 2);
         ++names) {
      start -= 2;
    }
    std::vector<std::string_view> chain;
    for (size_t k = start; k <= i; k += 2) chain.push_back(Text(k));
    const bool afterDot = before == ".";
    // The token before the whole chain, where "new", "typeof" and "!" stand: in "new window.URL("
    // the name itself follows a ".", but the chain follows "new".
    const std::string_view beforeChain = TextBefore(start, 1);

    // The owner is not looked at: Array.prototype.find = ... and $.fn.find = ... both provide
    // "find". This also keeps the assigned name from being counted as a use.
    if (after == "=" || (!afterDot && IsOneOf(before, {"var", "let", "const", "function"}))) {
      provides_.insert(name);
      return;
    }
    // Tells a test from a call under the same operator: "!Array.prototype.includes" asks whether
    // the method is there, while "!list.includes(x)" calls it and fails without it.
    const bool endsExpression = !IsOneOf(after, {"(", ".", "["});
    const bool test =
        endsExpression &&
        (IsOneOf(beforeChain, {"typeof", "!"}) || IsTestAfter(after) ||
         (after == ")" && beforeChain == "(" && IsOneOf(TextBefore(start, 2), {"if", "while"})));
    // A test counts only for a built-in the chain really refers to, so "typeof app.Promise" does
    // not guard Promise.
    for (const MissingBuiltin* b : entries->second) {
      if (!Refers(*b, chain, afterDot)) continue;
      if (test) {
        tested_.insert(b->member);
        continue;
      }
      // The engine has this object, so URL.createObjectURL(...) is fine and only "new URL(...)" is
      // a use.
      if (b->form == Form::Constructor && beforeChain != "new") continue;
      // Without a call, as in options.find, the name may be any object's property and is not
      // counted.
      if (b->form == Form::Method && after != "(") continue;
      // Named where its expression starts (Object.assign), a method where its name is.
      const ScriptToken& at = tokens_[b->form == Form::Method ? i : start];
      // Tokens come in rising order, so the first insertion is the earliest use and later ones are
      // dropped. Keyed by the name's token, the map has room for one built-in per name.
      if (seen_.insert(b).second) firstUse_.emplace(i, BuiltinUse{b, at.line, at.column});
    }
  }

  std::string_view ascii_;
  const std::vector<ScriptToken>& tokens_;
  std::unordered_map<std::string_view, std::vector<const MissingBuiltin*>> byMember_;
  std::set<std::string_view> provides_;
  std::set<std::string_view> tested_;
  std::set<const MissingBuiltin*> seen_;
  std::map<size_t, BuiltinUse> firstUse_;  // by token, so the uses come in the script's order
};

}  // namespace

std::span<const MissingBuiltin> MissingBuiltins() { return kTable; }

// The tokens must be those of this same text, since their words are read back out of it. The
// result refers to neither afterwards: its names are copies and its uses point into the table.
BuiltinFacts ReadBuiltinFacts(std::string_view ascii, const std::vector<ScriptToken>& tokens) {
  return FactsReader(ascii, tokens).Run();
}

}  // namespace bookpack
