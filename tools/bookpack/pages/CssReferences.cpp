// A scanner over CSS tokens that matter here: comments, strings, url( ) and @import.
#include "tools/bookpack/pages/CssReferences.h"

#include <cstdint>

#include "tools/bookpack/pages/HtmlTokenizer.h"

namespace bookpack {
namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80 || c == '\\';
}

class CssScanner {
 public:
  explicit CssScanner(std::string_view css) : css_(css) {}

  std::vector<CssFeatureUse> ScanFeatures() {
    std::vector<CssFeatureUse> found;
    bool seen[3] = {false, false, false};
    auto note = [&](CssFeature feature, size_t at) {
      if (!seen[static_cast<int>(feature)]) found.push_back({feature, at});
      seen[static_cast<int>(feature)] = true;
    };
    // The last character before this one that is neither space nor comment: a property name
    // follows "{" or ";" (or starts an inline style), a value follows ":".
    char before = ';';
    while (pos_ < css_.size()) {
      const char c = css_[pos_];
      const size_t at = pos_;
      if (c == '/' && At("/*")) {
        SkipComment();
        continue;
      }
      if (IsSpace(c)) {
        ++pos_;
        continue;
      }
      if (c == '"' || c == '\'') {
        (void)ReadString();
      } else if (c == '@' && AtNoCase("@supports") && !NameContinuesAt(pos_ + 9)) {
        note(CssFeature::Supports, at);
        pos_ += 9;
      } else if ((c == 'v' || c == 'V') && AtNoCase("var(") && !NameBefore(pos_)) {
        pos_ += 4;
        SkipSpaceAndComments();
        if (At("--")) note(CssFeature::CustomProperty, at);
      } else if ((c == 'g' || c == 'G') && !NameBefore(pos_) && AtNoCase("grid") &&
                 (before == '{' || before == ';' || before == ':')) {
        size_t end = pos_;
        while (end < css_.size() && IsNameCharacter(css_[end])) ++end;
        const std::string word = AsciiLowercase(css_.substr(pos_, end - pos_));
        // "grid" and "inline-grid" as a display value; grid, grid-template-..., grid-area
        // and the like as a property. The engine's own is -ms-grid, which these are not.
        if (before == ':' ? word == "grid" : (word == "grid" || word.starts_with("grid-")))
          note(CssFeature::Grid, at);
        pos_ = end;
      } else if ((c == 'i' || c == 'I') && before == ':' && AtNoCase("inline-grid") &&
                 !NameContinuesAt(pos_ + 11)) {
        note(CssFeature::Grid, at);
        pos_ += 11;
      } else {
        ++pos_;
      }
      before = c;
    }
    return found;
  }

  std::vector<CssReference> Scan() {
    while (pos_ < css_.size()) {
      const char c = css_[pos_];
      if (c == '/' && At("/*")) {
        SkipComment();
      } else if (c == '"' || c == '\'') {
        (void)ReadString();
      } else if (c == '@' && AtNoCase("@import") && !NameContinuesAt(pos_ + 7)) {
        pos_ += 7;
        ReadImport();
      } else if ((c == 'u' || c == 'U') && AtNoCase("url(") && !NameBefore(pos_)) {
        pos_ += 4;
        found_.push_back({ReadUrlBody(), false});
      } else {
        ++pos_;
      }
    }
    return std::move(found_);
  }

 private:
  bool At(std::string_view text) const { return css_.substr(pos_).starts_with(text); }
  bool AtNoCase(std::string_view lower) const {
    return AsciiLowercase(css_.substr(pos_, lower.size())) == lower;
  }
  bool NameBefore(size_t at) const { return at > 0 && IsNameCharacter(css_[at - 1]); }
  bool NameContinuesAt(size_t at) const { return at < css_.size() && IsNameCharacter(css_[at]); }

  void SkipComment() {
    const size_t end = css_.find("*/", pos_ + 2);
    pos_ = end == std::string_view::npos ? css_.size() : end + 2;
  }

  void SkipSpaceAndComments() {
    while (pos_ < css_.size()) {
      if (IsSpace(css_[pos_])) {
        ++pos_;
      } else if (At("/*")) {
        SkipComment();
      } else {
        return;
      }
    }
  }

  // After a backslash: a hex escape of up to six digits and one following space, a line
  // break that continues a string, or the character itself.
  void ReadEscape(std::string& out) {
    ++pos_;
    if (pos_ >= css_.size()) return;
    if (IsHex(css_[pos_])) {
      uint32_t code = 0;
      for (int digits = 0; digits < 6 && pos_ < css_.size() && IsHex(css_[pos_]);
           ++digits, ++pos_) {
        const char h = css_[pos_];
        code = code * 16 + static_cast<uint32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
      }
      if (pos_ < css_.size() && IsSpace(css_[pos_])) ++pos_;
      if (code < 0x80 && code != 0) {
        out += static_cast<char>(code);
      } else {
        out += "\xEF\xBF\xBD";  // a book's names are ASCII: any other character cannot match
      }
      return;
    }
    if (css_[pos_] != '\n') out += css_[pos_];
    ++pos_;
  }

  // From the opening quote; a string also ends, unclosed, at a line break.
  std::string ReadString() {
    const char quote = css_[pos_++];
    std::string out;
    while (pos_ < css_.size() && css_[pos_] != quote && css_[pos_] != '\n') {
      if (css_[pos_] == '\\') {
        ReadEscape(out);
      } else {
        out += css_[pos_++];
      }
    }
    if (pos_ < css_.size() && css_[pos_] == quote) ++pos_;
    return out;
  }

  // After "url(": a quoted string or an unquoted address up to ")".
  std::string ReadUrlBody() {
    while (pos_ < css_.size() && IsSpace(css_[pos_])) ++pos_;
    std::string out;
    if (pos_ < css_.size() && (css_[pos_] == '"' || css_[pos_] == '\'')) {
      out = ReadString();
    } else {
      while (pos_ < css_.size() && css_[pos_] != ')') {
        if (css_[pos_] == '\\') {
          ReadEscape(out);
        } else {
          out += css_[pos_++];
        }
      }
    }
    const size_t close = css_.find(')', pos_);
    pos_ = close == std::string_view::npos ? css_.size() : close + 1;
    while (!out.empty() && IsSpace(out.back())) out.pop_back();
    return out;
  }

  void ReadImport() {
    SkipSpaceAndComments();
    if (pos_ >= css_.size()) return;
    if (css_[pos_] == '"' || css_[pos_] == '\'') {
      found_.push_back({ReadString(), true});
    } else if (AtNoCase("url(")) {
      pos_ += 4;
      found_.push_back({ReadUrlBody(), true});
    }
  }

  std::string_view css_;
  size_t pos_ = 0;
  std::vector<CssReference> found_;
};

}  // namespace

std::vector<CssReference> FindCssReferences(std::string_view css) { return CssScanner(css).Scan(); }

std::vector<CssFeatureUse> FindCssFeatures(std::string_view css) {
  return CssScanner(css).ScanFeatures();
}

}  // namespace bookpack
