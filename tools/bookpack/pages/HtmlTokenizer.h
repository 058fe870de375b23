// Reads an HTML page as the browser's tokenizer does, for the few constructs the book checks
// need: comments, the raw text of script and style elements, start and end tags with their
// attributes in both quote styles and unquoted, letter case. It builds no tree and reports no
// errors; whatever it does not understand it passes over the way a browser would.
//
// Why not a library: Debian's HTML tokenizer packages (libgumbo-dev among them) are built for
// the Linux host only, and bookpack.exe is linked statically for Windows from the same source;
// no Debian package carries a tokenizer's sources to build for both, and the checks need only
// the constructs above.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bookpack {

struct HtmlAttribute {
  std::string name;   // lowercase
  std::string value;  // with character references (&amp; &#39; ...) decoded
};

// A tag keeps at most this many attributes, the first of each name: far more than any real
// tag has, and no check reads more than a few names; a hostile tag of millions is read to
// its end but costs no memory beyond these.
inline constexpr size_t kMostAttributesKept = 1024;

struct HtmlToken {
  enum class Kind { StartTag, EndTag, Comment, Text, Doctype };
  Kind kind = Kind::Text;
  std::string name;                       // tags: lowercase
  std::vector<HtmlAttribute> attributes;  // start tags; the first of a repeated name wins
  std::string_view text;                  // comments, text and raw text, as written
  bool selfClosing = false;
  size_t offset = 0;  // where the token begins in the page (raw text: where its text begins)

  // The attribute's value, or nullptr when the tag has none of that (lowercase) name.
  const std::string* Attribute(std::string_view lowerName) const;
};

class HtmlTokenizer {
 public:
  explicit HtmlTokenizer(std::string_view page) : page_(page) {}
  // The next token; false at the end of the page.
  bool Next(HtmlToken& token);

 private:
  // Where text that starts here ends: at the next "<" after it, or at the page's end.
  size_t TextRunEnd() const;
  // The text from here up to end as the token, and the position after it.
  void TakeText(HtmlToken& token, size_t end);
  void ReadStartTag(HtmlToken& token);
  void ReadEndTag(HtmlToken& token);
  // The tag name starting at from, up to a space, "/" or ">", in lower case; the position
  // moves behind it.
  std::string ReadTagName(size_t from);
  void ReadAttributes(HtmlToken& token, bool keep);
  void ReadComment(HtmlToken& token);
  void ReadUntil(HtmlToken& token, HtmlToken::Kind kind, size_t textStart, std::string_view end);

  std::string_view page_;
  size_t pos_ = 0;
  std::string rawTextEnd_;  // after <script>, <style> ...: the end tag that closes the raw text
};

// Lowercases ASCII letters only, as HTML and CSS names are matched.
std::string AsciiLowercase(std::string_view text);

// HTML's space characters, which CSS shares: space, tab, line feed, carriage return, form feed.
bool IsSpace(char c);
std::string_view Trimmed(std::string_view text);  // without those at either end

// The page as the tokenizer reads it: without a UTF-8 byte order mark, which the browser
// drops (an editor on Windows often writes one), and a UTF-16 page narrowed to its ASCII
// characters, which are all that tags, attributes and file names use.
std::string Narrowed(std::string_view raw);

}  // namespace bookpack
