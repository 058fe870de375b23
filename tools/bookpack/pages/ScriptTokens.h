// Reads a script into the tokens that the script checks look at (names, punctuators, literals,
// each with its line and column) the way an ECMAScript lexer does, comments and white space
// left out. It never fails: what it does not understand becomes a one-character token, and the
// parser proper decides whether the script is valid.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace bookpack {

struct ScriptToken {
  enum class Kind : uint8_t { Name, Punctuator, Number, String, Template, RegExp };
  Kind kind;
  bool newlineBefore;  // a line terminator lies between this token and the one before
  uint32_t offset;     // in the text given to TokenizeScript
  uint32_t length;
  uint32_t line;    // 1-based
  uint32_t column;  // 1-based, in characters
};

// The script as the checks read it: a UTF-8 byte order mark dropped, and every other non-ASCII
// character (or byte that is no UTF-8) one ASCII character in its place: a space for the
// characters the language counts as white space, a line feed for its two line separators, and
// a letter for the rest, which are letters of names or characters of strings and comments. The
// parser thus never meets a text encoding (a book's scripts may be Latin-1 as well as UTF-8),
// and columns count characters.
std::string AsciiScript(std::string_view raw);

// The tokens of an ASCII script, in order. A "/" starts a regular expression where an
// expression may start (after an operator, an opening bracket, "}", or a keyword such as
// return), and divides elsewhere, as a lexer decides it with the parser's help; HTML comment
// openers ("<!--", and "-->" at the start of a line) begin a comment, as in browsers.
std::vector<ScriptToken> TokenizeScript(std::string_view ascii);

inline std::string_view TokenText(std::string_view ascii, const ScriptToken& token) {
  return ascii.substr(token.offset, token.length);
}

// Whether a token's text is one of the words (keywords, punctuators) the checks look for.
inline bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text == w) return true;
  }
  return false;
}

}  // namespace bookpack
