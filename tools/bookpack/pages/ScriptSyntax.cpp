// The parser is Duktape's compiler, configured to refuse the later syntax it knows
// (tools/bookpack/pages/duktape/duk_config.h). Around it, a token-level reading does what the
// parser cannot: it rewrites `let` and `const` (which the engine takes) to `var` before compiling,
// finds the two constructs the parser takes and the engine does not (binary and 0o octal literals),
// and gives a failing construct its name and column, where the parser gives only a line and a
// terse message.
#include "tools/bookpack/pages/ScriptSyntax.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "duktape.h"

namespace bookpack {
namespace {

using Kind = ScriptToken::Kind;

// ---- later constructs, by token ----

// What an opening bracket opened, as far as the constructs below need to know.
enum class Context { Block, Object, Paren, Params, Bracket, Pattern };

// One bracket not yet closed, with what it opened. Ternaries are counted per bracket, so a ":"
// inside a nested object or call never closes a "?" that stands outside it.
struct Open {
  Context context;
  size_t index;  // of the opening token
  int pendingTernaries = 0;
};

bool IsDeclarationKeyword(std::string_view text) { return IsOneOf(text, {"var", "let", "const"}); }

// Walks the tokens once, in order, keeping a stack of open brackets. The same "{", "," or "="
// means different things in a block, an object literal or a parameter list, and the stack tells
// these apart without a full parse.
class ConstructFinder {
 public:
  ConstructFinder(std::string_view ascii, const std::vector<ScriptToken>& tokens)
      : ascii_(ascii), tokens_(tokens) {
    // The script itself counts as a block that no token closes, so open_.back() is valid at every
    // token.
    open_.push_back({Context::Block, 0});
  }

  // At changes the bracket stack, so it has to see each token exactly once and in order. Skipping
  // one would misjudge the context of those that follow.
  void Run(const std::function<bool(const LaterConstruct&)>& visit) {
    for (size_t i = 0; i < tokens_.size(); ++i) {
      std::optional<LaterConstruct> found = At(i);
      if (found && !visit(*found)) return;
    }
  }

 private:
  std::string_view Text(size_t i) const {
    return i < tokens_.size() ? TokenText(ascii_, tokens_[i]) : std::string_view();
  }
  bool IsKind(size_t i, Kind kind) const { return i < tokens_.size() && tokens_[i].kind == kind; }
  bool IsKey(size_t i) const {
    return IsKind(i, Kind::Name) || IsKind(i, Kind::String) || IsKind(i, Kind::Number);
  }

  static LaterConstruct Refused(size_t i, std::string_view words) { return {i, words, true}; }

  // Where a property of an object literal may start: after its "{" or a "," directly in it.
  bool AtPropertyStart(size_t i) const {
    // Commas inside nested brackets do not count here, because the nested bracket is then the top
    // of the stack.
    const Open& top = open_.back();
    if (top.context != Context::Object || i == 0) return false;
    return i - 1 == top.index || Text(i - 1) == ",";
  }

  std::optional<LaterConstruct> PropertyStart(size_t i) {
    const std::string_view text = Text(i);
    const std::string_view next = Text(i + 1);
    if (IsKey(i)) {
      // Tested before the words below, so that in {get: 1} or {async: 1} the word is an ordinary
      // key.
      if (next == ":") return std::nullopt;
      if ((text == "get" || text == "set") && IsKey(i + 1)) return std::nullopt;  // accessor
      if ((text == "get" || text == "set") && next == "[")
        return Refused(i, "a computed property name");
      if (text == "async" && (IsKey(i + 1) || next == "[" || next == "*"))
        return Refused(i, "an async method");
      if (next == "(") return Refused(i, "a shorthand method");
      if (next == "," || next == "}") return Refused(i, "a shorthand property");
      // A form such as ({a = 1} = b): the brace was taken for an object literal, and only the "="
      // after the key shows that it is a pattern.
      if (next == "=") return Refused(i, "destructuring");
      return std::nullopt;
    }
    if (text == "[") return Refused(i, "a computed property name");
    if (text == "...") return Refused(i, "object spread (...)");
    if (text == "*") return Refused(i, "a generator method");
    return std::nullopt;
  }

  // Decides from the token before a "{" what the brace opens. It must run before the brace is
  // pushed, since it needs the enclosing context on top of the stack.
  Context BraceContext(size_t i) {
    if (i == 0) return Context::Block;
    const std::string_view prev = Text(i - 1);
    Open& top = open_.back();
    if (tokens_[i - 1].kind == Kind::Name) {
      if (IsDeclarationKeyword(prev)) return Context::Pattern;
      if (IsOneOf(prev, {"return", "typeof", "case", "in", "of", "new", "delete", "void", "throw",
                         "yield", "await", "instanceof"})) {
        return Context::Object;
      }
      return Context::Block;  // else, do, try, finally, and names that a parse error follows
    }
    if (tokens_[i - 1].kind != Kind::Punctuator) return Context::Block;
    if (IsOneOf(prev, {")", ";", "{", "}", "=>"})) return Context::Block;
    // In {a: {b: 1}} and in x ? y : {b: 1} the inner brace is an object. After "case 1:" it is a
    // block, and its contents must not be read as properties.
    if (prev == ":") {
      if (top.context == Context::Object || ternaryColon_ == i - 1) return Context::Object;
      return Context::Block;  // a label's or a case's statement
    }
    // Only a brace directly in the parameter list is a pattern; in f({a: 1}) the parenthesis is a
    // plain Paren and the brace an object.
    if ((prev == "(" || prev == ",") && top.context == Context::Params) return Context::Pattern;
    return Context::Object;
  }

  Context ParenContext(size_t i) const {
    if (i == 0) return Context::Paren;
    if (Text(i - 1) == "function") return Context::Params;
    if (i >= 2 && (IsKind(i - 1, Kind::Name) || Text(i - 1) == "*") && Text(i - 2) == "function")
      return Context::Params;
    // Accessors, as in {get x() {}}: with "(" at i, "x" is at i - 1 and "get" at i - 2, where a
    // property must be able to start. This too relies on the object still being on top of the
    // stack.
    if (i >= 2 && IsKey(i - 1) && IsOneOf(Text(i - 2), {"get", "set"}) && AtPropertyStart(i - 2))
      return Context::Params;
    return Context::Paren;
  }

  std::optional<LaterConstruct> Bracket(size_t i, std::string_view text) {
    if (text == "{") {
      const Context context = BraceContext(i);
      // Pushed before any construct is returned, so that the closing bracket finds its own entry
      // even when the opening one was reported.
      open_.push_back({context, i});
      if (context == Context::Pattern) return Refused(i, "destructuring");
    } else if (text == "(") {
      open_.push_back({ParenContext(i), i});
    } else if (text == "[") {
      const bool pattern = i > 0 && IsDeclarationKeyword(Text(i - 1));
      open_.push_back({pattern ? Context::Pattern : Context::Bracket, i});
      // Only a bracket right after var, let or const is taken as a pattern; elsewhere "[" is an
      // array or an index.
      if (pattern) return Refused(i, "destructuring");
    } else if (open_.size() > 1) {
      open_.pop_back();
    }
    return std::nullopt;
  }

  std::optional<LaterConstruct> Punctuator(size_t i, std::string_view text) {
    if (text == "{" || text == "(" || text == "[" || text == "}" || text == ")" || text == "]")
      return Bracket(i, text);
    Open& top = open_.back();
    if (text == "?") {
      ++top.pendingTernaries;
    } else if (text == ":" && top.pendingTernaries > 0) {
      // In "case a ? b : c: {" the first ":" uses up the "?", so the second is the case's own and
      // the brace after it opens a block.
      --top.pendingTernaries;
      ternaryColon_ = i;
    } else if (text == "=>") {
      return Refused(i, "an arrow function");
    } else if (text == "...") {
      // Spread in an object literal does not reach this line: PropertyStart names it first.
      return Refused(i, top.context == Context::Params ? "a rest parameter" : "spread (...)");
    } else if (text == "**" || text == "**=") {
      return Refused(i, "the exponent operator (**)");
    } else if (text == "?.") {
      return Refused(i, "optional chaining (?.)");
    } else if (text == "?\?" || text == "?\?=") {
      return Refused(i, "nullish coalescing (?\?)");
    } else if (text == "&&=" || text == "||=") {
      return Refused(i, "a logical assignment");
    } else if (text == "=" && top.context == Context::Params) {
      return Refused(i, "a default parameter value");
    } else if (text == "#!" && i == 0) {
      return Refused(i, "a #! line");
    }
    return std::nullopt;
  }

  std::optional<LaterConstruct> Literal(size_t i, std::string_view text) const {
    switch (tokens_[i].kind) {
      case Kind::Template:
        return Refused(i, "a template literal");
      case Kind::Number:
        // The prefixes come before the suffix test, so 0b1n is named a binary literal. These two
        // constructs are the ones marked as taken by the parser, which lets Check report them even
        // when the script compiles.
        if (text.starts_with("0b") || text.starts_with("0B"))
          return LaterConstruct{i, "a binary literal (0b)", false};
        if (text.starts_with("0o") || text.starts_with("0O"))
          return LaterConstruct{i, "an octal literal (0o)", false};
        if (text.ends_with('n')) return Refused(i, "a BigInt literal");
        if (text.find('_') != std::string_view::npos) return Refused(i, "a numeric separator");
        return std::nullopt;
      case Kind::String:
        if (text.find("\\u{") != std::string_view::npos)
          return Refused(i, "a code point escape (\\u{...})");
        return std::nullopt;
      case Kind::RegExp: {
        // What follows the last "/" is the flags; g, i and m belong to ECMAScript 5.1 and pass.
        const std::string_view flags = text.substr(text.find_last_of('/') + 1);
        if (flags.find_first_of("usyd") != std::string_view::npos)
          return Refused(i, "a regular expression flag of a later edition (u, s, y or d)");
        if (text.find("(?<") != std::string_view::npos)
          return Refused(i, "a named group or lookbehind in a regular expression");
        return std::nullopt;
      }
      default:
        return std::nullopt;
    }
  }

  // Handles words that are reserved or special only in some positions, so each is confirmed by its
  // neighbours: a.class and {class: 1} are valid ECMAScript 5.1.
  std::optional<LaterConstruct> Keyword(size_t i, std::string_view text) const {
    if (i > 0 && Text(i - 1) == ".") return std::nullopt;  // a property name
    const std::string_view next = Text(i + 1);
    if (next == ":") return std::nullopt;  // a label or an object's key
    if (text == "class" && (IsKind(i + 1, Kind::Name) || next == "{")) return Refused(i, "a class");
    if (text == "import") {
      if (next == "(") return Refused(i, "a dynamic import()");
      if (next == ".") return Refused(i, "import.meta");
      if (IsKind(i + 1, Kind::Name) || IsKind(i + 1, Kind::String) || next == "{" || next == "*")
        return Refused(i, "a module import");
    }
    if (text == "export" && (IsKind(i + 1, Kind::Name) || next == "{" || next == "*"))
      return Refused(i, "a module export");
    // With a line break between them, "async" is an ordinary name ending its own statement, and a
    // plain function follows.
    if (text == "async" && next == "function" && !tokens_[i + 1].newlineBefore)
      return Refused(i, "an async function");
    if (text == "function" && next == "*") return Refused(i, "a generator function");
    if (text == "new" && next == "." && Text(i + 2) == "target") return Refused(i, "new.target");
    if (text == "for" && next == "(") {
      // In "for (var x of xs)" the name is three tokens after "for", without a declaration two.
      // The construct is reported at "of", ahead of the token being visited, so its index can be
      // greater than i.
      const size_t name = IsDeclarationKeyword(Text(i + 2)) ? i + 3 : i + 2;
      if (IsKind(name, Kind::Name) && Text(name + 1) == "of")
        return Refused(name + 1, "a for...of loop");
      if (Text(i + 1) == "await") return Refused(i, "for await");
    }
    return std::nullopt;
  }

  std::optional<LaterConstruct> At(size_t i) {
    const std::string_view text = Text(i);
    if (AtPropertyStart(i)) {
      std::optional<LaterConstruct> found = PropertyStart(i);
      // This path bypasses Punctuator, so the bracket is pushed here. Otherwise its "]" would pop
      // the object, and the rest of the properties would be read in the wrong context.
      if (found && text == "[") Bracket(i, text);
      // A key ends here even with nothing found, so it is not read again as a keyword. The "}" of
      // an empty object or after a trailing comma goes on to the switch and is popped there.
      if (found || IsKey(i)) return found;
    }
    switch (tokens_[i].kind) {
      case Kind::Punctuator:
        return Punctuator(i, text);
      case Kind::Name:
        return Keyword(i, text);
      default:
        return Literal(i, text);
    }
  }

  std::string_view ascii_;
  const std::vector<ScriptToken>& tokens_;
  std::vector<Open> open_;
  size_t ternaryColon_ = SIZE_MAX;  // the last ":" that closed a "?"
};

// The script with `let` and `const` declarations as `var`, of the same length, so that lines
// and columns stay where they were.
std::string WithVarForLetAndConst(std::string_view ascii, const std::vector<ScriptToken>& tokens) {
  std::string out(ascii);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const ScriptToken& t = tokens[i];
    // After a "." the word is a property name, as in a.let, and stays.
    if (t.kind != Kind::Name || (i > 0 && TokenText(ascii, tokens[i - 1]) == ".")) continue;
    const std::string_view text = TokenText(ascii, t);
    if (text != "let" && text != "const") continue;
    if (i + 1 >= tokens.size()) continue;
    const ScriptToken& next = tokens[i + 1];
    const std::string_view nextText = TokenText(ascii, next);
    // What follows shows whether the word declares something: "let = 5", "let in x" and {const: 1}
    // keep it, "let x" does not.
    const bool declares =
        (next.kind == Kind::Name && nextText != "in" && nextText != "instanceof") ||
        nextText == "[" || nextText == "{";
    if (!declares) continue;
    // The padding keeps every later offset valid: in "const a" the name stays at column 7 after
    // the change to "var  a".
    out.replace(t.offset, t.length, text == "let" ? "var" : "var  ");
  }
  return out;
}

// ---- the parser's heap ----

struct Budget {
  size_t limit;
  size_t used = 0;
};

// Each block carries its size ahead of it, so that the heap knows what a free returns.
constexpr size_t kHeader = alignof(std::max_align_t);

// Relies on used never exceeding limit, or the subtraction would wrap. With a limit of 100 and 90
// used, a request for 11 is refused. Only the requested size is counted, not the header, and the
// returned pointer keeps the alignment malloc gives.
void* Allocate(void* udata, duk_size_t size) {
  auto* budget = static_cast<Budget*>(udata);
  if (size > budget->limit - budget->used) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  budget->used += size;
  return block + kHeader;
}

void Release(void* udata, void* ptr) {
  if (!ptr) return;
  auto* block = static_cast<unsigned char*>(ptr) - kHeader;
  size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  static_cast<Budget*>(udata)->used -= size;
  std::free(block);
}

void* Reallocate(void* udata, void* ptr, duk_size_t size) {
  if (!ptr) return Allocate(udata, size);
  // Resizing to zero frees the block, and the null returned is then no failure.
  if (size == 0) {
    Release(udata, ptr);
    return nullptr;
  }
  auto* budget = static_cast<Budget*>(udata);
  auto* block = static_cast<unsigned char*>(ptr) - kHeader;
  size_t old = 0;
  std::memcpy(&old, block, sizeof old);
  // Only the growth is charged: at 90 of 100 used, a block of 40 may become 50. Comparing with old
  // first keeps the difference from wrapping when a block shrinks.
  if (size > old && size - old > budget->limit - budget->used) return nullptr;
  auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
  // A failed realloc leaves the old block in place, so its size stays counted and the heap may go
  // on using it.
  if (!grown) return nullptr;
  std::memcpy(grown, &size, sizeof size);
  budget->used = budget->used - old + size;
  return grown + kHeader;
}

// Compiling inside a protected call leaves nothing uncaught, so this is never reached; were the
// parser's own state broken, going on would be worse than stopping.
[[noreturn]] void Fatal(void*, const char* message) {
  (void)std::fprintf(stderr, "bookpack: the script parser failed: %s\n", message);
  // Duktape requires that its fatal error handler does not return.
  std::abort();
}

// "parse error (line 3, end of input)" -> 3 and "parse error at the end of the script".
std::pair<size_t, std::string> LineAndMessage(std::string message) {
  if (message.starts_with("SyntaxError: ")) message.erase(0, 13);
  size_t line = 0;
  // Searches from the end, as the position closes the message. Without one the line stays 0, which
  // Check takes as unknown.
  const size_t at = message.rfind(" (line ");
  if (at == std::string::npos) return {line, message};
  line = std::strtoul(message.c_str() + at + 7, nullptr, 10);
  // Has to be read before the resize below cuts the position off.
  const bool atEnd = message.find("end of input", at) != std::string::npos;
  message.resize(at);
  if (atEnd) message += " at the end of the script";
  return {line, message};
}

}  // namespace

void FindLaterConstructs(std::string_view ascii, const std::vector<ScriptToken>& tokens,
                         const std::function<bool(const LaterConstruct&)>& visit) {
  ConstructFinder(ascii, tokens).Run(visit);
}

struct ScriptParser::Heap {
  Budget budget{0};
  duk_context* context = nullptr;
  // Destroying the Duktape heap calls Release for its blocks, which writes to budget. That is
  // sound because members outlive the destructor's body.
  ~Heap() {
    if (context) duk_destroy_heap(context);
  }
};

ScriptParser::ScriptParser(size_t heapLimit) : heap_(std::make_unique<Heap>()) {
  heap_->budget.limit = heapLimit;
  // Duktape keeps the address of the budget, so it must not move while the heap lives; holding
  // Heap by pointer ensures that. A limit too small for the heap itself leaves context null, and
  // Check then reports every script it is given as unchecked.
  heap_->context = duk_create_heap(Allocate, Reallocate, Release, &heap_->budget, Fatal);
}

// Defined here because the header only declares Heap, and unique_ptr needs the whole type to
// delete it.
ScriptParser::~ScriptParser() = default;

ScriptParser::Result ScriptParser::Check(std::string_view ascii,
                                         const std::vector<ScriptToken>& tokens) {
  Result result;
  if (ascii.size() > kScriptParseLimit) {
    result.unchecked = SyntaxUnchecked{"larger than the check reads"};
    return result;
  }
  if (!heap_->context) {
    result.unchecked = SyntaxUnchecked{"the parser could not start"};
    return result;
  }
  duk_context* ctx = heap_->context;
  const std::string source = WithVarForLetAndConst(ascii, tokens);
  // The file name the compile call expects on the stack. The call takes it off and leaves one
  // value, a function or an error, so the single pop below restores the stack in both cases.
  duk_push_string(ctx, "script");
  const bool failed = duk_pcompile_lstring_filename(ctx, 0, source.data(), source.size()) != 0;
  // The code must be read before duk_safe_to_string, which replaces the error on the stack with
  // its text.
  const bool syntax = failed && duk_get_error_code(ctx, -1) == DUK_ERR_SYNTAX_ERROR;
  const std::string message = failed ? duk_safe_to_string(ctx, -1) : "";
  duk_pop(ctx);
  // The heap serves one script after another, so what this one left is collected now and not
  // charged to the next.
  duk_gc(ctx, 0);

  std::optional<LaterConstruct> first;
  // After a failure the first construct of any kind may explain it. After a success only those the
  // parser accepts count, so a token reading that wrongly names a refused construct cannot fail a
  // script that compiled.
  FindLaterConstructs(ascii, tokens, [&](const LaterConstruct& c) {
    if (failed || !c.parserRefusesIt) {
      first = c;
      return false;
    }
    return true;
  });
  if (!failed && !first) return result;
  // Any error other than a syntax error says nothing about the script's validity, so it is left
  // unchecked even if a later construct was found.
  if (failed && !syntax) {
    result.unchecked = SyntaxUnchecked{message.find("alloc") != std::string::npos
                                           ? "needing more memory than the check gives it"
                                           : "beyond the parser's bounds (" + message + ")"};
    return result;
  }
  const auto [line, parserMessage] = LineAndMessage(message);
  if (first && (!failed || tokens[first->index].line <= line || line == 0)) {
    const ScriptToken& at = tokens[first->index];
    result.failure = SyntaxFailure{at.line, at.column, std::string(first->words), {}};
  } else {
    result.failure = SyntaxFailure{line, 0, {}, parserMessage};
  }
  return result;
}

}  // namespace bookpack
