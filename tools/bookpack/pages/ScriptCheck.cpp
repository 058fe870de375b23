// Scripts are judged in the order the page runs them because a built-in that an earlier script
// provides (a polyfill) is there for the later ones; a script that does not parse runs not at
// all, so it neither provides anything nor is judged for its built-ins.
#include "tools/bookpack/pages/ScriptCheck.h"

#include <algorithm>

#include "tools/bookpack/pages/HtmlTokenizer.h"
#include "tools/bookpack/pages/LineCounter.h"

namespace bookpack {
namespace {

bool IsJavaScriptType(std::string type) {
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.erase(0, 1);
  type = AsciiLowercase(type);
  if (const size_t parameters = type.find(';'); parameters != std::string::npos)
    type.resize(parameters);
  if (type.empty()) return true;
  for (std::string_view known :
       {"text/javascript", "application/javascript", "application/x-javascript", "text/ecmascript",
        "application/ecmascript", "text/jscript", "text/livescript", "text/javascript1.0",
        "text/javascript1.1", "text/javascript1.2", "text/javascript1.3", "text/javascript1.4",
        "text/javascript1.5"}) {
    if (type == known) return true;
  }
  return false;
}

// The old language attribute, read where no type is given: "JavaScript1.2", "JScript" and the
// like; "VBScript" and "JScript.Encode" are not for this check.
bool IsJavaScriptLanguage(const std::string& language) {
  const std::string lower = AsciiLowercase(language);
  if (lower == "jscript.encode") return false;
  for (std::string_view prefix : {"javascript", "jscript", "ecmascript", "livescript"}) {
    if (lower.starts_with(prefix)) return true;
  }
  return lower.empty();
}

std::string Where(size_t line, size_t column) {
  std::string out = "line " + std::to_string(line);
  if (column > 0) out += ", column " + std::to_string(column);
  return out;
}

constexpr std::string_view kNoneRuns =
    ": none of that script runs in the reader's window; build it for ES5 (a transpiler's "
    "target for older browsers)";

std::string SyntaxMessage(std::string_view which, const SyntaxFailure& f) {
  if (!f.construct.empty()) {
    return std::string(which) + ", whose " + Where(f.line, f.column) + " has " + f.construct +
           ", which the reader's engine cannot parse" + std::string(kNoneRuns);
  }
  return std::string(which) + ", which the reader's engine cannot parse (" +
         Where(f.line, f.column) + ": " + f.parserMessage + ")" + std::string(kNoneRuns);
}

std::string BuiltinMessage(std::string_view which, const MissingBuiltin& b, size_t line,
                           size_t column) {
  // The reason comes whole before the first "; ", where the closing line's sentence ends it.
  std::string out = std::string(which) + ", which uses " + std::string(b.shown) + " at " +
                    Where(line, column) + " without testing for it, though the reader's engine " +
                    "has no " + std::string(b.shown);
  const std::string why = " (" + std::string(b.why) + ")";
  if (!b.polyfillable) return out + ", so the script fails there" + why;
  return out +
         " and no script the page runs before provides it, so the script fails there; load a "
         "polyfill for it in an earlier script" +
         why;
}

// The engine never runs a module script: named at the file that holds it, or at the page.
ScriptFinding ModuleFinding(std::string_view pageName, const PageScript& script,
                            const std::optional<BookScript>& file) {
  const bool external = file.has_value();
  return {ScriptProblem::Module, external ? file->name : std::string(pageName),
          external ? 0 : script.line, external ? 0 : script.column,
          (external ? "loads " + file->name + " as a" : std::string("has an inline")) +
              " module script (type=\"module\"), which the reader's engine never "
              "runs; build it as a classic script for ES5, without type=\"module\""};
}

}  // namespace

std::vector<PageScript> FindPageScripts(std::string_view page) {
  std::vector<PageScript> out;
  HtmlTokenizer tokenizer(page);
  HtmlToken token;
  LineCounter position(page);
  bool awaitingText = false;  // an inline classic or module script's text comes next
  while (tokenizer.Next(token)) {
    if (awaitingText) {
      awaitingText = false;
      if (token.kind == HtmlToken::Kind::Text) {
        PageScript& script = out.back();
        script.text = token.text;
        std::tie(script.line, script.column) =
            position.At(static_cast<size_t>(token.text.data() - page.data()));
        continue;
      }
    }
    if (token.kind != HtmlToken::Kind::StartTag || token.name != "script") continue;
    const std::string* type = token.Attribute("type");
    const std::string* language = token.Attribute("language");
    PageScript script;
    if (type && AsciiLowercase(*type) == "module") {
      script.kind = PageScript::Kind::Module;
    } else if (type ? !IsJavaScriptType(*type) : language && !IsJavaScriptLanguage(*language)) {
      continue;  // a template, data, or another language (VBScript, JScript.Encode)
    }
    script.noModule = token.Attribute("nomodule") != nullptr;
    if (const std::string* src = token.Attribute("src")) {
      script.src = *src;
      out.push_back(std::move(script));
    } else {
      out.push_back(std::move(script));
      awaitingText = true;
    }
  }
  // An inline element without text runs nothing.
  std::erase_if(out, [](const PageScript& s) {
    return s.src.empty() && s.kind == PageScript::Kind::Classic && s.text.empty();
  });
  return out;
}

ScriptChecks::ScriptChecks(Read read) : read_(std::move(read)) {}

ScriptChecks::Checked ScriptChecks::CheckText(std::string_view raw) {
  if (!parser_) parser_.emplace();
  const std::string ascii = AsciiScript(raw);
  const std::vector<ScriptToken> tokens = TokenizeScript(ascii);
  Checked checked;
  checked.syntax = parser_->Check(ascii, tokens);
  if (checked.syntax.Parses()) checked.facts = ReadBuiltinFacts(ascii, tokens);
  return checked;
}

std::vector<ScriptFinding> ScriptChecks::CheckPage(std::string_view pageName, std::string_view page,
                                                   const Locate& locate) {
  std::vector<ScriptFinding> out;
  std::set<std::string, std::less<>> provided;  // by the scripts this page ran so far
  const std::vector<PageScript> scripts = FindPageScripts(page);
  // A page that loads its program twice, as a module for later browsers and as a nomodule
  // script for older ones, works: the engine runs the second.
  const bool hasFallback =
      std::any_of(scripts.begin(), scripts.end(), [](const PageScript& s) { return s.noModule; });
  for (const PageScript& script : scripts) {
    std::optional<BookScript> file;
    if (!script.src.empty()) {
      file = locate(script.src);
      if (!file) continue;
    }
    if (script.kind == PageScript::Kind::Module) {
      if (hasFallback || (file && !modulesReported_.insert(file->index).second)) continue;
      out.push_back(ModuleFinding(pageName, script, file));
      continue;
    }
    Judge(pageName, script, file, provided, out);
  }
  return out;
}

void ScriptChecks::Judge(std::string_view pageName, const PageScript& script,
                         const std::optional<BookScript>& file,
                         std::set<std::string, std::less<>>& provided,
                         std::vector<ScriptFinding>& out) {
  const bool external = file.has_value();
  Checked inlineChecked;
  Checked* checked = &inlineChecked;
  if (external) {
    auto found = files_.find(file->index);
    if (found == files_.end())
      found = files_.emplace(file->index, CheckText(read_(file->index))).first;
    checked = &found->second;
  } else {
    inlineChecked = CheckText(script.text);
  }
  // Lines of an inline script are the page's.
  const auto pageLine = [&](size_t line, size_t column) -> std::pair<size_t, size_t> {
    if (external || line == 0) return {line, column};
    return {script.line + line - 1, line == 1 && column > 0 ? script.column + column - 1 : column};
  };
  const std::string which = external ? "runs " + file->name : "has an inline <script>";
  const std::string subject = external ? file->name : std::string(pageName);
  if (const auto& failure = checked->syntax.failure) {
    if (!checked->syntaxReported) {
      checked->syntaxReported = external;
      SyntaxFailure atPage = *failure;
      std::tie(atPage.line, atPage.column) = pageLine(failure->line, failure->column);
      out.push_back({ScriptProblem::Syntax, subject, atPage.line, atPage.column,
                     SyntaxMessage(which, atPage)});
    }
    return;
  }
  for (const BuiltinUse& use : checked->facts.uses) {
    if (use.builtin->polyfillable && provided.contains(use.builtin->member)) continue;
    if (!checked->builtinsReported.insert(use.builtin).second && external) continue;
    const auto [line, column] = pageLine(use.line, use.column);
    out.push_back({ScriptProblem::BuiltinMissing, subject, line, column,
                   BuiltinMessage(which, *use.builtin, line, column)});
  }
  provided.insert(checked->facts.provides.begin(), checked->facts.provides.end());
}

}  // namespace bookpack
