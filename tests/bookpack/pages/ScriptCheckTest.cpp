// How bookpack judges a page's scripts as the reader's engine runs them: what parses and what
// does not (one case per construct), the built-ins the engine lacks with the guards and
// polyfills that make a use harmless, and the order and kinds of a page's scripts.
#include "tools/bookpack/pages/ScriptCheck.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/bookpack/pages/ScriptBooks.h"
#include "tools/bookpack/book/FindingReport.h"
#include "tools/bookpack/pages/DocumentMode.h"
#include "tools/bookpack/pages/PageChecks.h"
#include "tools/bookpack/pages/ScriptBuiltins.h"
#include "tools/bookpack/pages/ScriptSyntax.h"

namespace bookpack {
namespace {

ScriptParser::Result Parse(ScriptParser& parser, std::string_view script) {
  // The tokens and the parser get the same ASCII text, so the place of a token and the place of a
  // parse error count the same characters. The text is gone when this returns, so a result may not
  // point into it.
  const std::string ascii = AsciiScript(script);
  return parser.Check(ascii, TokenizeScript(ascii));
}

// Columns count characters: a character stands for one ASCII character, and so does each byte
// that begins no valid UTF-8 sequence, as the browser puts a replacement character for each
// (an overlong form, a surrogate, a cut sequence, a Latin-1 letter).
TEST(ScriptTokensTest, AsciiScriptHasOneCharacterForEachCharacterOrStrayByte) {
  // Each raw text stands beside what it must become, and the two must agree in length wherever
  // columns are counted. The text that is cut short has lost its closing quote as well: E6 and 9B
  // each become one "a", which gives 'aa and no more.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xEF\xBB\xBFx=1", "x=1"},        // the byte order mark is dropped
      {"s='caf\xC3\xA9'", "s='cafa'"},   // U+00E9
      {"var\xC2\xA0x", "var x"},         // a no-break space is white space
      {"a\u2028b", "a\nb"},              // U+2028 (E2 80 A8) ends a line
      {"'\xF0\x9F\x93\x96'", "'a'"},     // four bytes, one character
      {"'caf\xE9'", "'cafa'"},           // Latin-1
      {"'\xC0\xAF'", "'aa'"},            // an overlong "/"
      {"'\xED\xA0\x80'", "'aaa'"},       // a surrogate
      {"'\xF4\x90\x80\x80'", "'aaaa'"},  // past U+10FFFF
      {"'\xE6\x9B", "'aa"},              // cut short at the end
      {"'\x80'", "'a'"},                 // a lone continuation byte
  };
  // A failure prints the ASCII form, because the raw text may hold bytes that are not valid UTF-8.
  for (const auto& [raw, ascii] : cases) EXPECT_EQ(AsciiScript(raw), ascii) << ascii;
}

TEST(ScriptSyntaxTest, TakesWhatTheEngineParses) {
  // One parser reads all the cases in turn, so anything a script left behind in it would upset the
  // ones after it.
  ScriptParser parser;
  // Several cases are here for the tokenizer. In 0x1e+2 the e is a hex digit, so the plus is an
  // addition and not the sign of an exponent. A slash after the closing parenthesis of an if
  // begins a regular expression, while one after (1) divides. In /re[/]x/g the slash inside the
  // brackets does not end the expression. Words such as async, of, yield and let are plain names
  // where the grammar lets them be.
  const std::vector<std::string> cases = {
      "var a = 1, b = [1, , 2,], c = {d: 1, 'e': 2, 3: 4,};",
      "var o = {get a() { return 1; }, set a(v) {}, get: 1, set: 2};",
      "x = a.class + a.import + a.export + a.let + {default: 1, class: 2, of: 3}.default;",
      "var s = 'it\\'s'.length ? \"a\\\"b\" : 'c\\\nd';",
      "x = 0x1F + 017 + 1e3 + 1.5e-3 + .5 + 0x1e+2;",
      "if (a) /re[/]x/g.test(b); x = a / b / c; y = (1) / 2;",
      "<!-- old pages hide their scripts\nx = 1;\n--> and close it so\n",
      "label: for (;;) { break label; }",
      "try { f(); } catch (e) {} finally {}",
      "x = a ? {b: 1} : {c: 2};",
      "switch (x) { case 1: { y(); } }",
      "x = 'caf\xC3\xA9' + 'Latin-1: caf\xE9';\nvar \xC3\xA9t\xC3\xA9 = 1;",  // UTF-8 and Latin-1
      "var\xC2\xA0spaced = 1;",  // a no-break space is white space
      "function async(x) { return x; } async(1); var of = 2, yield = 3, let = 4;",
      // let and const as the engine takes them, in for heads too
      "let a = 1; const b = 2; { let c = a + b; }",
      "for (let i = 0; i < 3; i++) {} for (const k in o) {} for (let k in o) {}",
      "function f() { 'use strict'; let x = 1; const y = x; return y; }",
      "let\nx = 1;",
  };
  for (const std::string& script : cases) {
    const ScriptParser::Result result = Parse(parser, script);
    // A result that does not parse holds either a failure or a reason why it was left unchecked.
    // The text after << is built only when the expectation fails, so one of the two is there to be
    // read.
    EXPECT_TRUE(result.Parses()) << script << ": "
                                 << (result.failure
                                         ? result.failure->construct + result.failure->parserMessage
                                         : result.unchecked->reason);
  }
}

TEST(ScriptSyntaxTest, NamesEachLaterConstructWithItsLineAndColumn) {
  // The place is where the construct shows itself, counted from 1, and that need not be where its
  // statement begins.
  struct Case {
    std::string script;
    std::string construct;
    size_t line;
    size_t column;
  };
  // In "var f = x => x;" the arrow is the 11th character, so column 11 is expected and not the
  // 9th, where its parameter stands. A for...of loop is placed at its "of". In the minified line
  // const is accepted, and the arrow at column 61 is named, not the class after it, since the
  // first construct is the one that stops the engine. The ?\? in some strings is just two question
  // marks: unescaped before a closing parenthesis they would form a trigraph in older C++.
  const std::vector<Case> cases = {
      {"var f = x => x;", "an arrow function", 1, 11},
      {"var f = (a, b) => a;", "an arrow function", 1, 16},
      {"class A {}", "a class", 1, 1},
      {"var A = class extends B {};", "a class", 1, 9},
      {"x = `a${b}c`;", "a template literal", 1, 5},
      {"import a from 'a';", "a module import", 1, 1},
      {"import {a} from 'a';", "a module import", 1, 1},
      {"import('a').then(f);", "a dynamic import()", 1, 1},
      {"export default 1;", "a module export", 1, 1},
      {"var {a, b} = o;", "destructuring", 1, 5},
      {"var [a, b] = o;", "destructuring", 1, 5},
      {"let {a} = o;", "destructuring", 1, 5},
      {"function f(a = 1) {}", "a default parameter value", 1, 14},
      {"function f(...a) {}", "a rest parameter", 1, 12},
      {"f(...a);", "spread (...)", 1, 3},
      {"x = {...a};", "object spread (...)", 1, 6},
      {"for (var x of y) {}", "a for...of loop", 1, 12},
      {"for (const x of y) {}", "a for...of loop", 1, 14},
      {"function* g() {}", "a generator function", 1, 1},
      {"async function f() {}", "an async function", 1, 1},
      {"x = {a() {}};", "a shorthand method", 1, 6},
      {"x = {a, b};", "a shorthand property", 1, 6},
      {"x = {[k]: 1};", "a computed property name", 1, 6},
      {"x = 2 ** 3;", "the exponent operator (**)", 1, 7},
      {"x = 0b101;", "a binary literal (0b)", 1, 5},
      {"x = 0o17;", "an octal literal (0o)", 1, 5},
      {"x = 10n;", "a BigInt literal", 1, 5},
      {"x = 1_000;", "a numeric separator", 1, 5},
      {"x = a?.b;", "optional chaining (?.)", 1, 6},
      {"x = a ?\? b;", "nullish coalescing (?\?)", 1, 7},
      {"a ||= b;", "a logical assignment", 1, 3},
      {"x = '\\u{41}';", "a code point escape (\\u{...})", 1, 5},
      {"x = /a/u;", "a regular expression flag of a later edition (u, s, y or d)", 1, 5},
      {"function F() { return new.target; }", "new.target", 1, 23},
      // the first line of a minified bundle, and a viewer's main script
      {"!function(){var a=1;var b=function(){return a}}();const c=()=>{};class D{}",
       "an arrow function", 1, 61},
      {"/* viewer */\n\n(() => {\n  'use strict';\n})();", "an arrow function", 3, 5},
  };
  ScriptParser parser;
  for (const Case& c : cases) {
    const ScriptParser::Result result = Parse(parser, c.script);
    // This must be an ASSERT, since the next lines read through failure. It ends the whole test,
    // so the cases after a miss are not tried.
    ASSERT_TRUE(result.failure) << c.script;
    EXPECT_EQ(result.failure->construct, c.construct) << c.script;
    EXPECT_EQ(result.failure->line, c.line) << c.script;
    EXPECT_EQ(result.failure->column, c.column) << c.script;
  }
}

TEST(ScriptSyntaxTest, GivesTheParsersWordsWhereNoConstructIsNamed) {
  ScriptParser parser;
  const ScriptParser::Result plain = Parse(parser, "var a = 1;\nvar b = ;\n");
  ASSERT_TRUE(plain.failure);
  // With no construct to name, the result falls back on the parser's own message. The line is
  // still known, but the column is 0, which means no column, as real ones start at 1.
  EXPECT_EQ(plain.failure->construct, "");
  EXPECT_EQ(plain.failure->line, 2u);
  EXPECT_EQ(plain.failure->column, 0u);
  EXPECT_FALSE(plain.failure->parserMessage.empty());
  // A construct after the parser's first error is not the reason.
  const ScriptParser::Result earlier = Parse(parser, "var = 1;\nvar f = x => x;\n");
  ASSERT_TRUE(earlier.failure);
  EXPECT_EQ(earlier.failure->line, 1u);
  EXPECT_EQ(earlier.failure->construct, "");
  // An unterminated comment or string is the parser's to judge.
  const ScriptParser::Result open = Parse(parser, "var a = 1; /* never closed");
  ASSERT_TRUE(open.failure);
  EXPECT_NE(open.failure->parserMessage, "");
}

TEST(ScriptSyntaxTest, LeavesAScriptBeyondItsBoundsUnchecked) {
  ScriptParser parser;
  // nesting far deeper than any real script
  const std::string deep = "x = " + std::string(100000, '(') + "1" + std::string(100000, ')');
  // The text is valid JavaScript, so a failure here would accuse a working script. Unchecked is
  // the third outcome beside parsing and failing: the check gives no verdict.
  const ScriptParser::Result nested = Parse(parser, deep);
  EXPECT_FALSE(nested.failure);
  ASSERT_TRUE(nested.unchecked);
  // Arrays and functions are nested as well as parentheses, so that the bound is shown to hold for
  // each of these ways to nest.
  const std::string arrays = "x = " + std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(Parse(parser, arrays).unchecked);
  // The lambda is called at once, which lets the finished text be const. It opens 5000 functions
  // inside one another and closes them all, so the text is balanced.
  const std::string functions = [] {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += "function f(){";
    return s + std::string(5000, '}');
  }();
  EXPECT_TRUE(Parse(parser, functions).unchecked);
  // more constants in one function than the parser holds: a data script
  std::string data = "var words = [";
  // Each word is different, from w0 to w69999, so none can share a constant with another. The
  // comma after the last one is legal in an array and adds no element.
  for (int i = 0; i < 70000; ++i) data += "'w" + std::to_string(i) + "',";
  EXPECT_TRUE(Parse(parser, data + "];").unchecked);
  // larger than the check reads
  const std::string large(kScriptParseLimit + 1, ' ');
  EXPECT_TRUE(Parse(parser, large).unchecked);
  // and the parser still works after each
  EXPECT_TRUE(Parse(parser, "var ok = 1;").Parses());

  // more memory than its heap may take: the script is left unchecked, the next one is read
  ScriptParser small(4 * 1024 * 1024);
  std::string big;
  // The loop stops once the text reaches 1 MiB. Each statement declares a new variable, so the
  // parser has more to store as the text grows, against a heap of 4 MiB.
  for (int i = 0; big.size() < 1024 * 1024; ++i)
    big += "var v" + std::to_string(i) + " = [" + std::to_string(i) + "];\n";
  const ScriptParser::Result tooBig = Parse(small, big);
  ASSERT_TRUE(tooBig.unchecked);
  // The reason must speak of memory, which tells this outcome from that of a script left unchecked
  // for its length or its nesting.
  EXPECT_NE(tooBig.unchecked->reason.find("memory"), std::string::npos) << tooBig.unchecked->reason;
  EXPECT_TRUE(Parse(small, "var ok = 1;").Parses());
  // a heap too small to start in
  ScriptParser none(1000);
  // A parser that could not start still answers, and says unchecked even for a script that is
  // plainly valid, not that the script fails.
  EXPECT_TRUE(Parse(none, "var ok = 1;").unchecked);
}

// ---- built-ins ----

// The findings of one script as the only one of a page.
std::vector<std::string> BuiltinsUsed(std::string_view script) {
  const std::string ascii = AsciiScript(script);
  std::vector<std::string> out;
  // The loop runs over a member of the returned object, which keeps the whole object alive until
  // the loop ends. The names are copied out as strings, in the order in which the script uses the
  // built-ins.
  for (const BuiltinUse& use : ReadBuiltinFacts(ascii, TokenizeScript(ascii)).uses)
    out.emplace_back(use.builtin->shown);
  return out;
}

// How a script uses each built-in: new X(), X(), Owner.member(), value.member().
std::string UseOf(const MissingBuiltin& b) {
  // The switch has no default, so a compiler can warn when a form is added and not handled here.
  // The names are turned into std::string because a string and a string_view cannot simply be
  // joined with +. A static entry with owner Object and member assign gives "var v =
  // Object.assign(a);".
  switch (b.form) {
    case MissingBuiltin::Form::Global:
      return "var v = " + std::string(b.member) + ".x;";
    case MissingBuiltin::Form::Constructor:
      return "var v = new " + std::string(b.member) + "('a');";
    case MissingBuiltin::Form::Static:
      return "var v = " + std::string(b.owner) + "." + std::string(b.member) + "(a);";
    case MissingBuiltin::Form::Method:
      return "var v = list." + std::string(b.member) + "(a);";
  }
  return {};
}

// The expression a guard tests: X, Owner.member, Array.prototype.member.
std::string Tested(const MissingBuiltin& b) {
  // This goes together with UseOf: one writes the use, the other the expression that a guard in
  // front of it tests. A method is tested on Array.prototype even if it belongs to strings, such
  // as startsWith, so the guard cases also show that the member's name decides and not the
  // prototype named.
  switch (b.form) {
    case MissingBuiltin::Form::Global:
    case MissingBuiltin::Form::Constructor:
      return std::string(b.member);
    case MissingBuiltin::Form::Static:
      return std::string(b.owner) + "." + std::string(b.member);
    case MissingBuiltin::Form::Method:
      return "Array.prototype." + std::string(b.member);
  }
  return {};
}

TEST(ScriptBuiltinsTest, TheTableSaysWhyForEachAndNamesEachOnce) {
  const std::span<const MissingBuiltin> table = MissingBuiltins();
  for (const MissingBuiltin& b : table) {
    EXPECT_FALSE(b.why.empty()) << b.shown;
    // The count includes the entry itself, so 1 means that no other entry has this member. A call
    // such as x.includes(1) does not tell whether x is an array or a string, which is why one
    // entry covers both.
    EXPECT_EQ(std::count_if(table.begin(), table.end(),
                            [&](const MissingBuiltin& o) { return o.member == b.member; }),
              1)
        << b.shown;
    // An owner is given exactly for the static form. UseOf and Tested read it for that form alone.
    EXPECT_EQ(b.owner.empty(), b.form != MissingBuiltin::Form::Static) << b.shown;
  }
  // at least these, which real books stopped on
  for (std::string_view name : {"Promise",
                                "fetch",
                                "Proxy",
                                "Symbol",
                                "Object.assign",
                                "Object.entries",
                                "Object.values",
                                "Array.from",
                                "Array.of",
                                "Array.prototype.find",
                                "Array.prototype.findIndex",
                                "String.prototype.startsWith",
                                "String.prototype.endsWith",
                                "URL",
                                "URLSearchParams",
                                "Reflect",
                                "WeakRef",
                                "requestIdleCallback",
                                "IntersectionObserver",
                                "ResizeObserver",
                                "customElements",
                                "Array.prototype.includes or String.prototype.includes"}) {
    // The comparison is with the name as shown to the user, so renaming an entry there breaks this
    // list too.
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const MissingBuiltin& b) {
      return b.shown == name;
    })) << name;
  }
  const auto proxy = std::find_if(table.begin(), table.end(),
                                  [](const MissingBuiltin& b) { return b.member == "Proxy"; });
  ASSERT_NE(proxy, table.end());
  // AnEarlierScriptsPolyfillProvidesTheBuiltIn relies on this flag: a script that defines Proxy
  // must not silence the warning about a later use.
  EXPECT_FALSE(proxy->polyfillable);
}

TEST(ScriptBuiltinsTest, EachBareUseIsNamedAndEachGuardedUseIsNot) {
  // The cases are made from the table itself, so a new entry is tested in both directions without
  // any change here.
  for (const MissingBuiltin& b : MissingBuiltins()) {
    const std::string use = UseOf(b);
    const std::string tested = Tested(b);
    EXPECT_EQ(BuiltinsUsed(use), std::vector<std::string>{std::string(b.shown)}) << use;
    // The same use inside a callback must be named too, although reading the script does not tell
    // when or whether the callback runs.
    EXPECT_EQ(BuiltinsUsed("f(function () { " + use + " });"),
              std::vector<std::string>{std::string(b.shown)})
        << use;
    // Three of the guards wrap the use in their block; the other four merely stand before it in
    // the same script. So a test counts for what follows it even where it does not decide whether
    // the use runs. For Object.assign the fifth reads "if (!Object.assign) { return; } var v =
    // Object.assign(a);".
    const std::vector<std::string> guards = {
        "if (typeof " + tested + " !== 'undefined') { " + use + " }",
        "var w = " + tested + " || fallback; " + use,
        "if (window." + tested + ") { " + use + " }",
        "if (" + tested + ") { " + use + " }",
        "if (!" + tested + ") { return; } " + use,
        "var ok = " + tested + " && " + tested + ".length; " + use,
        "var k = '" + std::string(b.member) + "' in window ? 1 : 0; " + use,
    };
    for (const std::string& guarded : guards) {
      EXPECT_TRUE(BuiltinsUsed(guarded).empty()) << guarded;
    }
  }
}

TEST(ScriptBuiltinsTest, NamesAreNotUsesWhereTheyAreProperties) {
  // A key in an object, a property of some other object and a method that is read but not called
  // are no uses. The last case has list.find without parentheses and includes followed by .length,
  // so neither is a call.
  const std::vector<std::string> cases = {
      "var o = {fetch: 1}; o.fetch = 2; x = o.Promise; y = this.Proxy;",
      "x = {from: 0, to: 1}; y = range.from + range.of;",
      "var url = 'URL'; x = URL.createObjectURL(blob);",  // the engine's URL makes object URLs
      "x = list.find; y = list.includes.length;",
  };
  for (const std::string& script : cases) EXPECT_TRUE(BuiltinsUsed(script).empty()) << script;
  // a chain longer than any form is still a method call
  EXPECT_EQ(BuiltinsUsed("x = a.b.c.d.e.f.startsWith('a');"),
            std::vector<std::string>{"String.prototype.startsWith"});
  // The findings come in the order of the script, and a method called on an array literal counts
  // like one called on a variable.
  EXPECT_EQ(BuiltinsUsed("a = Promise.resolve(1); b = Object.assign({}, a); c = [].includes(1);"),
            (std::vector<std::string>{"Promise", "Object.assign",
                                      "Array.prototype.includes or String.prototype.includes"}));
}

// A page of inline scripts, checked as a book with that one page.
std::vector<PageFinding> PageWithScripts(const std::vector<std::string>& scripts) {
  // The meta tag keeps findings about the document mode out of the result, so what a test gets
  // back comes from its scripts.
  std::string page = "<html><head>" + std::string(kCompatibleMetaTag) + "</head><body>";
  for (const std::string& s : scripts) page += "<script>" + s + "</script>\n";
  const std::vector<std::string> names = {"index.html"};
  // The page has one name, so the index passed to the callback is not needed.
  std::vector<PageFinding> out = CheckPages(names, [&](size_t) { return page; });
  return out;
}

TEST(ScriptBuiltinsTest, AnEarlierScriptsPolyfillProvidesTheBuiltIn) {
  // Nothing here is run: names such as P and MyPromise are defined nowhere, and the text alone
  // must show that Promise is provided. The forms range from a plain assignment to a key in an
  // object that is handed to a call, as a library's export helper does.
  const std::vector<std::string> polyfills = {
      "window.Promise = function (run) {};",
      "if (!window.Promise) { window.Promise = MyPromise; }",
      "(function (global) { global.Promise = P; })(this);",
      "var Promise = function () {};",
      "function Promise() {}",
      "Object.defineProperty(window, 'Promise', {value: P});",
      "$export($export.G, {Promise: $Promise});",
  };
  for (const std::string& polyfill : polyfills) {
    EXPECT_TRUE(PageWithScripts({polyfill, "new Promise(function () {});"}).empty()) << polyfill;
  }
  // after the use, a polyfill comes too late
  const std::vector<PageFinding> late =
      PageWithScripts({"new Promise(function () {});", "window.Promise = P;"});
  // The order of the scripts is what counts: both texts are on the page, but the use runs before
  // the definition.
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].problem, PageProblem::BuiltinMissing);
  // the usual method polyfills
  EXPECT_TRUE(
      PageWithScripts({"Array.prototype.find = function (f) {};", "x = a.find(f);"}).empty());
  EXPECT_TRUE(PageWithScripts({"Object.defineProperty(String.prototype, 'startsWith', {});",
                               "x = s.startsWith('a');"})
                  .empty());
  // The first script reads Object.assign itself while defining it. That read is a guard, so
  // neither script may give a finding.
  EXPECT_TRUE(PageWithScripts(
                  {"Object.assign = Object.assign || function () {};", "x = Object.assign({}, a);"})
                  .empty());
  // a library's own method of that name (jQuery's find)
  EXPECT_TRUE(
      PageWithScripts({"jQuery.fn.extend({find: function (s) {}});", "$('a').find('b');"}).empty());
  // Proxy cannot be provided: a definition changes nothing
  const std::vector<PageFinding> proxy =
      PageWithScripts({"window.Proxy = function () {};", "var p = new Proxy({}, {});"});
  // Here a definition does come before the use and the finding stays. The message must also say
  // that no script can provide it, so that nobody looks for a polyfill.
  ASSERT_EQ(proxy.size(), 1u);
  EXPECT_NE(proxy[0].message.find("fails there"), std::string::npos);
  EXPECT_NE(proxy[0].message.find("no script can provide it"), std::string::npos);
}

// ---- a page's scripts ----

TEST(PageScriptsTest, FindsThePagesScriptsInOrderWithTheirKinds) {
  // Twelve script elements are on this page and five must be left out: the template, the JSON, the
  // VBScript, the encoded JScript and the empty one. The others keep their order.
  const std::string page =
      "<html><head>\n"
      "<script src=\"a.js\"></script>\n"
      "<script type=\"text/template\"><div>{{x}}</div></script>\n"
      "<script type=\"module\" src=\"m.js\"></script>\n"
      "<script nomodule src=\"legacy.js\"></script>\n"
      "<script type=\"application/json\">{\"a\": 1}</script>\n"
      "<script language=\"VBScript\">MsgBox 1</script><script language=\"JScript.Encode\">#@~^"
      "</script>\n"
      "<script language=\"JavaScript1.2\">var a;</script>\n"
      "<script TYPE=\"text/javascript; charset=utf-8\">  var b;</script>\n"
      "<script type=\"module\">import x from './x.js';</script>\n"
      "<script></script><script language=\"JScript\">var c;</script>\n"
      "</head></html>";
  const std::vector<PageScript> scripts = FindPageScripts(page);
  struct Expected {
    PageScript::Kind kind;
    std::string src;
    std::string text;
    size_t line;
    size_t column;
  };
  const std::vector<Expected> expected = {
      {PageScript::Kind::Classic, "a.js", "", 1, 1},
      {PageScript::Kind::Module, "m.js", "", 1, 1},
      {PageScript::Kind::Classic, "legacy.js", "", 1, 1},
      {PageScript::Kind::Classic, "", "var a;", 8, 34},
      {PageScript::Kind::Classic, "", "  var b;", 9, 47},
      {PageScript::Kind::Module, "", "import x from './x.js';", 10, 23},
      {PageScript::Kind::Classic, "", "var c;", 11, 45},
  };
  // The loop below indexes both lists by the same number, so their sizes have to be equal first.
  ASSERT_EQ(scripts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(scripts[i].kind, expected[i].kind) << i;
    EXPECT_EQ(scripts[i].src, expected[i].src) << i;
    EXPECT_EQ(scripts[i].text, expected[i].text) << i;
    EXPECT_EQ(scripts[i].noModule, expected[i].src == "legacy.js") << i;
    // Only an inline script needs its place in the page, to turn a line and column of its own text
    // into those of the page.
    if (expected[i].src.empty()) {
      EXPECT_EQ(scripts[i].line, expected[i].line) << i;
      EXPECT_EQ(scripts[i].column, expected[i].column) << i;
    }
  }
}

// A small book: its file names and their texts.
struct Book {
  // Names and texts go in pairs by index: CheckPages asks for the text of the file at the same
  // index as its name, so the two must be equally long.
  std::vector<std::string> names;
  std::vector<std::string> texts;
  std::vector<PageFinding> Check() const {
    return CheckPages(names, [&](size_t i) { return texts[i]; });
  }
};

std::string PageRunning(const std::string& body) {
  return "<!DOCTYPE html><html><head>" + std::string(kCompatibleMetaTag) + "</head><body>" + body +
         "</body></html>";
}

TEST(PageScriptsTest, NamesTheBlankPageBooksByTheirCause) {
  struct Case {
    std::string what;
    Book book;
    // The findings are listed in the order in which they must come; an empty list means that the
    // book must draw none.
    std::vector<std::tuple<PageProblem, std::string, size_t, size_t>>
        findings;  // reference, line, column
  };
  const std::vector<Case> cases = {
      {"a bundle whose first line is minified ES2015",
       {{"index.html", "js\\bundle.js"},
        {PageRunning("<div id=app></div><script src=\"js/bundle.js\"></script>"),
         "!function(e){var t={};function n(r){return t[r]}n.d=function(e,t){};const "
         "o=(e,t)=>e+t;class i{}}([]);\n//# sourceMappingURL=bundle.js.map\n"}},
       {{PageProblem::ScriptSyntax, "js\\bundle.js", 1, 82}}},
      {"a reader whose only script is a module",
       {{"index.html", "src\\main.js"},
        {PageRunning("<script type=\"module\" src=\"./src/main.js\"></script>"),
         "import { Reader } from './reader.js';\nnew Reader();\n"}},
       {{PageProblem::ModuleScript, "src\\main.js", 0, 0}}},
      {"a Vue-3-like bundle using Proxy",
       {{"index.html", "assets\\index.js"},
        {PageRunning("<div id=\"app\"></div><script src=\"assets/index.js\"></script>"),
         "var Vue=function(e){\"use strict\";function t(e){return new Proxy(e,{get:function(t,n)"
         "{return t[n]}})}\nreturn e.reactive=t,e}({});\nVue.reactive({});\n"}},
       {{PageProblem::BuiltinMissing, "assets\\index.js", 1, 59}}},
      {"a PDF-viewer-like page",
       {{"web\\viewer.html", "web\\viewer.js", "build\\pdf.js"},
        {PageRunning("<script src=\"../build/pdf.js\"></script>\n<script src=\"viewer.js\">"
                     "</script>"),
         "/* Copyright the viewer's authors */\n\n(() => {\n  var app = {};\n})();\n",
         "(function (root) {\n  root.pdfjsLib = {getDocument: function (src) { return "
         "fetch(src); }};\n})(this);\n"}},
       {{PageProblem::BuiltinMissing, "build\\pdf.js", 2, 57},
        {PageProblem::ScriptSyntax, "web\\viewer.js", 3, 5}}},
      {"an inline script on line 3 of its page",
       {{"index.html"},
        {"<html><head>" + std::string(kCompatibleMetaTag) +
         "</head>\n<body>\n<p>Hi</p><script>var "
         "a = 1;\nvar f = a => a;</script></body></html>"}},
       {{PageProblem::ScriptSyntax, "index.html", 4, 11}}},
      {"a page whose lines end in a lone CR, as the browser and the parser count them",
       {{"index.html"},
        {"<html><head>" + std::string(kCompatibleMetaTag) +
         "</head>\r<body>\r<script>var a = 1;\rvar f = a => a;</script><img "
         "src=\"gone.png\"></body></html>"}},
       {{PageProblem::Missing, "gone.png", 4, 25},
        {PageProblem::ScriptSyntax, "index.html", 4, 11}}},
      {"a book that works: ES5, let and const, a polyfill before its use",
       {{"index.html", "js\\promise.js", "js\\app.js"},
        {PageRunning("<script src=\"js/promise.js\"></script><script src=\"js/app.js\"></script>"
                     "<script nomodule>let x = 1; const y = {a: x};</script>"),
         "(function (g) { if (typeof g.Promise === 'undefined') { g.Promise = function () {}; } "
         "})(window);",
         "let ready = new Promise(function (resolve) { resolve(1); });\n"}},
       {}},
      {"a module program with a nomodule fallback, which the engine runs",
       {{"index.html", "modern.js", "legacy.js"},
        {PageRunning("<script type=\"module\" src=\"modern.js\"></script><script nomodule "
                     "src=\"legacy.js\"></script>"),
         "import {a} from './a.js';", "var a = 1;"}},
       {}},
      {"a nomodule fallback is checked as any script",
       {{"index.html", "modern.js", "legacy.js"},
        {PageRunning("<script type=\"module\" src=\"modern.js\"></script><script nomodule "
                     "src=\"legacy.js\"></script>"),
         "import {a} from './a.js';", "var a = `1`;"}},
       {{PageProblem::ScriptSyntax, "legacy.js", 1, 9}}},
      {"scripts from the web and missing ones are the references' findings",
       {{"index.html"},
        {PageRunning("<script src=\"https://cdn.example/x.js\"></script><script "
                     "src=\"missing.js\"></script>")}},
       {{PageProblem::Missing, "missing.js", 1, 142}}},  // the page's place of its tag
  };
  for (const Case& c : cases) {
    std::vector<PageFinding> found = c.book.Check();
    // Findings about web addresses are dropped, so the last case is left with the missing file
    // alone.
    std::erase_if(found, [](const PageFinding& f) { return f.problem == PageProblem::FromWeb; });
    ASSERT_EQ(found.size(), c.findings.size())
        << c.what << ": " << (found.empty() ? "" : found[0].message);
    // The order is compared as well. In the page with lone CRs the missing image comes before the
    // syntax error, although the image stands later on the same line.
    for (size_t i = 0; i < found.size(); ++i) {
      const auto& [problem, reference, line, column] = c.findings[i];
      EXPECT_EQ(found[i].problem, problem) << c.what << ": " << found[i].message;
      EXPECT_EQ(found[i].reference, reference) << c.what;
      EXPECT_EQ(found[i].line, line) << c.what << ": " << found[i].message;
      EXPECT_EQ(found[i].column, column) << c.what << ": " << found[i].message;
      // When the fault is in the page's own inline script the reference is the page itself, so
      // only a reference to another file has to be found in the message.
      if (reference != found[i].page) {
        EXPECT_NE(found[i].message.find(reference), std::string::npos) << found[i].message;
      }
    }
  }
}

TEST(PageScriptsTest, NamesAScriptThatManyPagesRunOnce) {
  Book book;
  book.names = {"js\\flip.js", "js\\poly.js"};
  book.texts = {"var flip = function () { return Object.assign({}, {}); };\nvar g = () => 1;\n",
                "Object.assign = function () {};"};
  // The pages take the indexes 2 to 6, after the two scripts, and each runs the same script.
  for (int i = 0; i < 5; ++i) {
    book.names.push_back("page" + std::to_string(i) + ".html");
    book.texts.push_back(PageRunning("<script src=\"js/flip.js\"></script>"));
  }
  std::vector<PageFinding> found = book.Check();
  // Five pages run js\flip.js, and the first of them carries the single finding. The script also
  // uses Object.assign without a guard, but a script that does not parse never gets that far, so
  // the syntax error alone is reported.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].page, "page0.html");
  EXPECT_EQ(found[0].problem, PageProblem::ScriptSyntax);
  EXPECT_EQ(std::string(ProblemName(found[0].problem)), "script-syntax");
  EXPECT_EQ(std::string(ProblemName(PageProblem::ModuleScript)), "module-script");
  EXPECT_EQ(std::string(ProblemName(PageProblem::BuiltinMissing)), "builtin-missing");

  // A script that parses: its missing built-in is named once, where no polyfill came first.
  book.texts[0] = "var flip = function () { return Object.assign({}, {}); };\n";
  // Index 3 is page1.html. It now defines Object.assign before flip.js uses it, while the other
  // four pages still do not.
  book.texts[3] = PageRunning(
      "<script src=\"js/poly.js\"></script><script src=\"js/flip.js\">"
      "</script>");
  found = book.Check();
  // The polyfill on page1.html excuses that page alone, so the finding stays on page0.html and is
  // still given once for the pages that lack it.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].page, "page0.html");
  EXPECT_EQ(found[0].problem, PageProblem::BuiltinMissing);
  EXPECT_NE(found[0].message.find("Object.assign at line 1, column 33"), std::string::npos)
      << found[0].message;
}

// Script findings are grouped as the others: of one kind on one page the first three are kept,
// the last counting the rest, and the report prints them with that count.
TEST(PageScriptsTest, ManyFaultsOfOneKindAreThreeAndACount) {
  // Five scripts do not parse and the sixth lacks a built-in. The fifth has both a rest parameter
  // and an arrow function, yet counts once, as a script yields one syntax finding.
  const std::vector<PageFinding> found =
      PageWithScripts({"var a = () => 1;", "class B {}", "var c = `c`;", "var [d] = e;",
                       "var f = (...g) => g;", "new Promise(function () {});"});
  // Three syntax findings are kept and one of the other kind, which makes four. The two left out
  // are counted in the third one's "more", and the other kind has a count of its own.
  ASSERT_EQ(found.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(found[i].problem, PageProblem::ScriptSyntax) << i;
    EXPECT_EQ(found[i].impact, Impact::Breaks) << i;
  }
  EXPECT_EQ(found[2].more, 2u);
  EXPECT_EQ(found[3].problem, PageProblem::BuiltinMissing);
  EXPECT_EQ(found[3].impact, Impact::Breaks);
  EXPECT_EQ(found[3].more, 0u);

  Findings warnings;
  for (const PageFinding& f : found) warnings.push_back(AsWarning(f));
  const std::vector<std::string> lines = FormatFindings(warnings);
  // Four findings print as five lines, because the count of those left out gets a line of its own
  // right after the third.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "breaks: ... and 2 more findings of this kind (script-syntax)");
  // the place is in the message once, not again after it
  EXPECT_NE(lines[0].find("whose line 1, column 98 has an arrow function"), std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[0].find("(line 1"), std::string::npos) << lines[0];
  // The total is 3 kept, 2 left out and 1 of the other kind, so 6 and not the 4 findings held in
  // the list. The 50 characters end with the first letter of the sentence about the main page,
  // which is enough to show that it follows.
  EXPECT_EQ(FindingCounts(warnings, "index.html").substr(0, 50),
            "0 problems, 6 warnings (breaks: 6, degrades: 0); r");
}

}  // namespace
}  // namespace bookpack

namespace bookpack::testing {
namespace {

const fs::path kTool = BOOKPACK_EXE;

// build, verify and list --json name the blank-page books by their cause, each a finding that
// breaks the page: the closing line says so of a main page, and --strict refuses them all.
TEST(ScriptBooksTest, BuildVerifyAndListNameTheCause) {
  for (const ScriptBook& b : BlankPageScriptBooks()) {
    // Each book gets a folder of its own, so no output of an earlier book can be taken for this
    // one's.
    ScratchFolder scratch;
    WriteBook(scratch / "book", b.files);
    // A stub is enough as the launcher, since the test runs the tool and not the book it builds.
    WriteBytes(scratch / "stub.exe", MinimalLauncher());
    // Both builds share these arguments, and the second adds --strict, so that option alone makes
    // the difference between them.
    const auto build = [&](const fs::path& out, std::vector<std::string> extra) {
      std::vector<std::string> args = {
          "build",      (scratch / "book").string(),     "--main", "index.html",
          "--launcher", (scratch / "stub.exe").string(), "-o",     out.string()};
      args.insert(args.end(), extra.begin(), extra.end());
      return RunTool(kTool, args, scratch);
    };
    const fs::path out = scratch / "book.exe";
    const ToolResult built = build(out, {});
    // A finding that breaks a page is still a warning: without --strict the build succeeds and
    // writes the book.
    ASSERT_EQ(built.exitCode, 0) << b.what << ": " << built.err;
    // The warnings go to the error stream and the closing line to the output, so each is looked
    // for in its own place.
    EXPECT_NE(built.err.find("bookpack: breaks: " + b.warning), std::string::npos)
        << b.what << ": " << built.err;
    // The sentence replaces the first ": " of the warning with a comma: "index.html: loads
    // main.js" becomes "on its main page index.html, loads main.js". For the book whose broken
    // page is not the main one it is empty, and then this line checks the counts alone.
    EXPECT_NE(
        built.out.find("0 problems, 1 warning (breaks: 1, degrades: 0)" + b.ClosingSentence()),
        std::string::npos)
        << b.what << ": " << built.out;
    // The empty sentence above would match even if the closing line did say more, so its absence
    // has to be checked separately.
    if (!b.mainPage) {
      EXPECT_EQ(built.out.find("readers will see"), std::string::npos) << b.what << built.out;
    }
    const ToolResult verify = RunTool(kTool, {"verify", out.string()}, scratch);
    // Verify reports from the built book, prints its warnings to the output stream, and must use
    // the same words as the build did.
    EXPECT_NE(verify.out.find("breaks: " + b.warning), std::string::npos)
        << b.what << ": " << verify.out;
    if (b.mainPage) {
      EXPECT_NE(verify.out.find(b.ClosingSentence()), std::string::npos)
          << b.what << ": " << verify.out;
    } else {
      EXPECT_EQ(verify.out.find("readers will see"), std::string::npos) << b.what << verify.out;
    }
    const ToolResult list = RunTool(kTool, {"list", out.string(), "--json"}, scratch);
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const auto json = nlohmann::json::parse(list.out);
    // There must be exactly one, so a second finding drawn by the same fault would show up here.
    ASSERT_EQ(json["pageWarnings"].size(), 1u) << b.what << ": " << list.out;
    const auto& w = json["pageWarnings"][0];
    EXPECT_EQ(w["problem"], b.problem) << b.what;
    EXPECT_EQ(w["severity"], "breaks") << b.what;
    EXPECT_NE(b.warning.find(w["reference"].get<std::string>()), std::string::npos) << b.what;
    // A module script is refused as a whole and has no place to point to, so the key is left out
    // and not written as 0.
    if (b.problem == "module-script") {
      EXPECT_FALSE(w.contains("line")) << b.what;
    } else {
      EXPECT_NE(b.warning.find("line " + std::to_string(w["line"].get<int>()) + ", column " +
                               std::to_string(w["column"].get<int>())),
                std::string::npos)
          << b.what << ": " << w.dump();
    }

    // A name not used before is needed here: book.exe already exists from the first build, so it
    // could not show that the refused build wrote nothing.
    const fs::path refused = scratch / "strict.exe";
    const ToolResult strict = build(refused, {"--strict"});
    // The warning is printed as before, and the refusal is added after the findings, so the user
    // still learns the cause.
    EXPECT_EQ(strict.exitCode, 1) << b.what << ": " << strict.err;
    EXPECT_NE(strict.err.find("bookpack: breaks: " + b.warning), std::string::npos)
        << b.what << ": " << strict.err;
    EXPECT_NE(strict.err.find("bookpack: --strict: 1 finding breaks a page in the reader's "
                              "window; nothing was written"),
              std::string::npos)
        << b.what << ": " << strict.err;
    EXPECT_FALSE(fs::exists(refused)) << b.what;
  }
}

}  // namespace
}  // namespace bookpack::testing
