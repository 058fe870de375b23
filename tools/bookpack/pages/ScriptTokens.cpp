// An ECMAScript lexer for the script checks: enough of the language's lexical grammar to keep
// strings, comments, regular expressions and template literals from being read as code.
#include "tools/bookpack/pages/ScriptTokens.h"

#include <array>

#include "tools/bookpack/io/TextConversion.h"

namespace bookpack {
namespace {

bool IsUnicodeSpace(uint32_t code) {
  return code == 0xA0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x202F ||
         code == 0x205F || code == 0x3000 || code == 0xFEFF;
}

bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c == '\\';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNamePart(char c) { return IsNameStart(c) || IsDigit(c); }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Longest first, as the lexer takes them.
constexpr std::array<std::string_view, 34> kPunctuators = {
    ">>>=", "...", "===", "!==", "**=", "<<=", ">>=", ">>>", "&&=", "||=", "?\?=", "=>",
    "==",   "!=",  "<=",  ">=",  "&&",  "||",  "?\?", "?.",  "++",  "--",  "+=",   "-=",
    "*=",   "/=",  "%=",  "&=",  "|=",  "^=",  "**",  "<<",  ">>",  "#!"};

// Keywords after which an expression, and so a regular expression, may start.
bool KeywordBeforeExpression(std::string_view name) {
  return IsOneOf(name, {"return", "typeof", "instanceof", "in", "of", "new", "delete", "void",
                        "throw", "case", "do", "else", "yield", "await"});
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  std::vector<ScriptToken> Run() {
    std::vector<ScriptToken> out;
    out.reserve(text_.size() / 4);
    while (SkipSpaceAndComments()) {
      const size_t start = pos_;
      const uint32_t line = line_;
      const uint32_t column = static_cast<uint32_t>(pos_ - lineStart_ + 1);
      const ScriptToken::Kind kind = ReadToken(out);
      out.push_back({kind, newline_, static_cast<uint32_t>(start),
                     static_cast<uint32_t>(pos_ - start), line, column});
      newline_ = false;
      lineHasToken_ = true;
    }
    return out;
  }

 private:
  char At(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  // Steps over one line terminator at pos_ (CR LF counting once).
  void TakeLineEnd() {
    if (text_[pos_] == '\r' && At(pos_ + 1) == '\n') ++pos_;
    ++pos_;
    ++line_;
    lineStart_ = pos_;
    newline_ = true;
    lineHasToken_ = false;
  }

  void SkipLine() {
    while (pos_ < text_.size() && !IsLineEnd(text_[pos_])) ++pos_;
  }

  // False at the end of the text.
  bool SkipSpaceAndComments() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (IsLineEnd(c)) {
        TakeLineEnd();
      } else if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
        ++pos_;
      } else if ((c == '/' && At(pos_ + 1) == '/') || text_.substr(pos_).starts_with("<!--") ||
                 (!lineHasToken_ && text_.substr(pos_).starts_with("-->"))) {
        SkipLine();  // a line comment, or an HTML comment opener, which browsers read as one
      } else if (c == '/' && At(pos_ + 1) == '*') {
        pos_ += 2;
        while (pos_ < text_.size() && !(text_[pos_] == '*' && At(pos_ + 1) == '/')) {
          if (IsLineEnd(text_[pos_])) {
            TakeLineEnd();
          } else {
            ++pos_;
          }
        }
        pos_ = std::min(pos_ + 2, text_.size());
      } else {
        return true;
      }
    }
    return false;
  }

  bool RegExpMayStart(const std::vector<ScriptToken>& before) const {
    if (before.empty()) return true;
    const ScriptToken& last = before.back();
    const std::string_view text = TokenText(text_, last);
    switch (last.kind) {
      case ScriptToken::Kind::Name:
        return KeywordBeforeExpression(text);
      case ScriptToken::Kind::Punctuator:
        return text != ")" && text != "]";
      default:
        return false;
    }
  }

  // Up to the unescaped closing quote, or the end of the line where a string may not go on.
  void ReadQuoted(char quote) {
    ++pos_;
    while (pos_ < text_.size() && text_[pos_] != quote) {
      if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) {
        ++pos_;
        if (IsLineEnd(text_[pos_])) {
          TakeLineEnd();
          continue;
        }
      } else if (IsLineEnd(text_[pos_])) {
        return;
      }
      ++pos_;
    }
    if (pos_ < text_.size()) ++pos_;
  }

  // A template literal, with the code of its substitutions skipped by bracket count: it is
  // there to be named, not read further.
  void ReadTemplate() {
    ++pos_;
    int depth = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\\') {
        pos_ += 2;
        continue;
      }
      if (IsLineEnd(c)) {
        TakeLineEnd();
        continue;
      }
      ++pos_;
      if (depth == 0 && c == '`') return;
      if (c == '$' && At(pos_) == '{') {
        ++depth;
        ++pos_;
      } else if (depth > 0 && c == '{') {
        ++depth;
      } else if (depth > 0 && c == '}') {
        --depth;
      }
    }
  }

  void ReadRegExp() {
    ++pos_;
    bool inClass = false;
    while (pos_ < text_.size() && !IsLineEnd(text_[pos_])) {
      const char c = text_[pos_++];
      if (c == '\\') {
        if (pos_ < text_.size() && !IsLineEnd(text_[pos_])) ++pos_;
      } else if (c == '[') {
        inClass = true;
      } else if (c == ']') {
        inClass = false;
      } else if (c == '/' && !inClass) {
        break;
      }
    }
    while (pos_ < text_.size() && IsNamePart(text_[pos_])) ++pos_;  // flags
  }

  void ReadNumber() {
    // Digits, letters (hexadecimal digits, exponents, the BigInt suffix), "_", "." and exponent
    // signs: the parser judges the literal, the checks only look at its prefix and suffix.
    const bool hex = text_[pos_] == '0' && (At(pos_ + 1) == 'x' || At(pos_ + 1) == 'X');
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '.' || (IsNamePart(c) && c != '\\' && c != '$')) {
        ++pos_;
        if (!hex && (c == 'e' || c == 'E') && (At(pos_) == '+' || At(pos_) == '-')) ++pos_;
      } else {
        break;
      }
    }
  }

  ScriptToken::Kind ReadToken(const std::vector<ScriptToken>& before) {
    const char c = text_[pos_];
    if (IsNameStart(c)) {
      while (pos_ < text_.size() && IsNamePart(text_[pos_])) {
        pos_ += text_[pos_] == '\\' ? 2 : 1;  // an escape such as \u0061
      }
      pos_ = std::min(pos_, text_.size());
      return ScriptToken::Kind::Name;
    }
    if (IsDigit(c) || (c == '.' && IsDigit(At(pos_ + 1)))) {
      ReadNumber();
      return ScriptToken::Kind::Number;
    }
    if (c == '"' || c == '\'') {
      ReadQuoted(c);
      return ScriptToken::Kind::String;
    }
    if (c == '`') {
      ReadTemplate();
      return ScriptToken::Kind::Template;
    }
    if (c == '/' && RegExpMayStart(before)) {
      ReadRegExp();
      return ScriptToken::Kind::RegExp;
    }
    for (std::string_view p : kPunctuators) {
      if (p[0] != c) continue;
      if (text_.substr(pos_).starts_with(p) && !(p == "?." && IsDigit(At(pos_ + 2)))) {
        pos_ += p.size();
        return ScriptToken::Kind::Punctuator;
      }
    }
    ++pos_;
    return ScriptToken::Kind::Punctuator;
  }

  std::string_view text_;
  size_t pos_ = 0;
  uint32_t line_ = 1;
  size_t lineStart_ = 0;
  bool newline_ = false;
  bool lineHasToken_ = false;
};

}  // namespace

std::string AsciiScript(std::string_view raw) {
  if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    // A byte that begins no valid sequence stands for one character, as the browser puts a
    // replacement character for each.
    uint32_t code = 0;
    const size_t length = DecodeUtf8At(raw, i, code);
    if (length == 0) {
      out += 'a';
      ++i;
      continue;
    }
    out += IsUnicodeSpace(code) ? ' ' : (code == 0x2028 || code == 0x2029) ? '\n' : 'a';
    i += length;
  }
  return out;
}

std::vector<ScriptToken> TokenizeScript(std::string_view ascii) { return Lexer(ascii).Run(); }

}  // namespace bookpack
