// A browser tokenizer cut down to what decides where a tag, a comment or a script begins
// and ends; see the header for why it is not a library.
#include "tools/bookpack/pages/HtmlTokenizer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>

namespace bookpack {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view lowerPrefix) {
  if (text.size() - at < lowerPrefix.size()) return false;
  return AsciiLowercase(text.substr(at, lowerPrefix.size())) == lowerPrefix;
}

// Elements whose content the browser takes as text up to their own end tag, so that a "<"
// inside a script is no tag. noscript belongs here because the control runs scripts.
constexpr std::array<std::string_view, 9> kRawTextElements = {
    "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"};

void AppendUtf8(std::string& out, uint32_t code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The references that turn up in addresses; any other stays as written, which for a file
// name the book check then reports as missing rather than guessing.
constexpr size_t kLongestReference = 10;

// Up to this many attributes a tag's names are compared one by one, which for the few of a
// real tag is quicker than a set.
constexpr size_t kFewAttributes = 16;

std::string DecodeCharacterReferences(std::string_view value) {
  struct Named {
    std::string_view name;
    uint32_t code;
  };
  static constexpr std::array<Named, 6> kNamed = {
      {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}}};
  std::string out;
  size_t i = 0;
  while (i < value.size()) {
    if (value[i] != '&') {
      out += value[i++];
      continue;
    }
    // The longest reference read here is 10 characters: the search for its ";" stops there,
    // so that a value of many "&" without one is read once, not once per "&".
    const size_t semicolon = value.substr(i, kLongestReference + 1).find(';');
    bool decoded = false;
    if (semicolon != std::string_view::npos) {
      const std::string_view body = value.substr(i + 1, semicolon - 1);
      if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        uint32_t code = 0;
        bool valid = !digits.empty();
        for (char c : digits) {
          uint32_t digit = 0;
          if (IsDigit(c))
            digit = static_cast<uint32_t>(c - '0');
          else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
          else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
          else
            valid = false;
          code = std::min<uint32_t>(code * (hex ? 16 : 10) + digit, 0x110000);
        }
        if (valid) {
          AppendUtf8(out, code);
          decoded = true;
        }
      } else {
        for (const Named& n : kNamed) {
          if (body == n.name) {
            AppendUtf8(out, n.code);
            decoded = true;
          }
        }
      }
    }
    if (decoded) {
      i += semicolon + 1;
    } else {
      out += value[i++];
    }
  }
  return out;
}

}  // namespace

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string Narrowed(std::string_view raw) {
  const bool little = raw.starts_with("\xFF\xFE");
  if (!little && !raw.starts_with("\xFE\xFF")) {
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    return std::string(raw);
  }
  std::string out;
  for (size_t i = 2; i + 1 < raw.size(); i += 2) {
    const auto low = static_cast<unsigned char>(raw[little ? i : i + 1]);
    const auto high = static_cast<unsigned char>(raw[little ? i + 1 : i]);
    out += (high == 0 && low < 0x80) ? static_cast<char>(low) : '?';
  }
  return out;
}

std::string AsciiLowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

const std::string* HtmlToken::Attribute(std::string_view lowerName) const {
  for (const HtmlAttribute& a : attributes) {
    if (a.name == lowerName) return &a.value;
  }
  return nullptr;
}

bool HtmlTokenizer::Next(HtmlToken& token) {
  token = HtmlToken{};
  token.offset = pos_;
  if (pos_ >= page_.size()) return false;
  if (!rawTextEnd_.empty()) {
    // Raw text ends at "</name" followed by a space, "/" or ">", in any letter case.
    size_t at = pos_;
    while (true) {
      at = page_.find("</", at);
      if (at == std::string_view::npos) {
        at = page_.size();
        break;
      }
      const size_t after = at + 2 + rawTextEnd_.size();
      if (StartsWithNoCase(page_, at + 2, rawTextEnd_) &&
          (after == page_.size() || IsSpace(page_[after]) || page_[after] == '/' ||
           page_[after] == '>')) {
        break;
      }
      at += 2;
    }
    rawTextEnd_.clear();
    if (at > pos_) {
      TakeText(token, at);
      return true;
    }
  }
  if (page_[pos_] != '<') {
    TakeText(token, TextRunEnd());
    return true;
  }
  const char after = pos_ + 1 < page_.size() ? page_[pos_ + 1] : '\0';
  if (IsLetter(after)) {
    ReadStartTag(token);
  } else if (after == '/') {
    ReadEndTag(token);
  } else if (after == '!' || after == '?') {
    ReadComment(token);
  } else {  // a "<" that opens nothing is text
    TakeText(token, TextRunEnd());
  }
  return true;
}

size_t HtmlTokenizer::TextRunEnd() const {
  const size_t next = page_.find('<', pos_ + 1);
  return next == std::string_view::npos ? page_.size() : next;
}

void HtmlTokenizer::TakeText(HtmlToken& token, size_t end) {
  token.kind = HtmlToken::Kind::Text;
  token.text = page_.substr(pos_, end - pos_);
  pos_ = end;
}

void HtmlTokenizer::ReadStartTag(HtmlToken& token) {
  token.kind = HtmlToken::Kind::StartTag;
  token.name = ReadTagName(pos_ + 1);
  ReadAttributes(token, true);
  for (std::string_view raw : kRawTextElements) {
    if (token.name == raw) rawTextEnd_ = raw;
  }
}

void HtmlTokenizer::ReadEndTag(HtmlToken& token) {
  const char first = pos_ + 2 < page_.size() ? page_[pos_ + 2] : '\0';
  if (!IsLetter(first)) {  // "</>" is dropped, "</3" and the like are bogus comments
    const size_t close = page_.find('>', pos_);
    token.kind = HtmlToken::Kind::Comment;
    const size_t end = close == std::string_view::npos ? page_.size() : close;
    token.text = page_.substr(pos_ + 2, end - pos_ - 2);
    pos_ = close == std::string_view::npos ? page_.size() : close + 1;
    return;
  }
  token.kind = HtmlToken::Kind::EndTag;
  token.name = ReadTagName(pos_ + 2);
  ReadAttributes(token, false);
}

std::string HtmlTokenizer::ReadTagName(size_t from) {
  size_t end = from;
  while (end < page_.size() && !IsSpace(page_[end]) && page_[end] != '/' && page_[end] != '>')
    ++end;
  pos_ = end;
  return AsciiLowercase(page_.substr(from, end - from));
}

// From after the tag name to after its ">"; a quoted value may hold ">".
void HtmlTokenizer::ReadAttributes(HtmlToken& token, bool keep) {
  // The names kept so far, looked up in a set once a tag has more than a few, so that a tag
  // of thousands of names is read in time linear in its size.
  std::unordered_set<std::string> names;
  auto fresh = [&](const std::string& name) {
    if (token.attributes.size() >= kMostAttributesKept) return false;
    if (token.attributes.size() < kFewAttributes) {
      return std::none_of(token.attributes.begin(), token.attributes.end(),
                          [&](const HtmlAttribute& a) { return a.name == name; });
    }
    if (names.empty()) {
      for (const HtmlAttribute& a : token.attributes) names.insert(a.name);
    }
    return names.insert(name).second;
  };
  while (pos_ < page_.size()) {
    const char c = page_[pos_];
    if (IsSpace(c)) {
      ++pos_;
      continue;
    }
    if (c == '>') {
      ++pos_;
      return;
    }
    if (c == '/') {
      ++pos_;
      token.selfClosing = pos_ < page_.size() && page_[pos_] == '>';
      continue;
    }
    size_t end = pos_ + 1;  // a name may begin with "=", as browsers read it
    while (end < page_.size() && !IsSpace(page_[end]) && page_[end] != '/' && page_[end] != '>' &&
           page_[end] != '=') {
      ++end;
    }
    HtmlAttribute attribute{AsciiLowercase(page_.substr(pos_, end - pos_)), {}};
    pos_ = end;
    while (pos_ < page_.size() && IsSpace(page_[pos_])) ++pos_;
    if (pos_ < page_.size() && page_[pos_] == '=') {
      ++pos_;
      while (pos_ < page_.size() && IsSpace(page_[pos_])) ++pos_;
      std::string_view raw;
      if (pos_ < page_.size() && (page_[pos_] == '"' || page_[pos_] == '\'')) {
        const size_t close = page_.find(page_[pos_], pos_ + 1);
        const size_t valueEnd = close == std::string_view::npos ? page_.size() : close;
        raw = page_.substr(pos_ + 1, valueEnd - pos_ - 1);
        pos_ = close == std::string_view::npos ? page_.size() : close + 1;
      } else {
        size_t valueEnd = pos_;
        while (valueEnd < page_.size() && !IsSpace(page_[valueEnd]) && page_[valueEnd] != '>')
          ++valueEnd;
        raw = page_.substr(pos_, valueEnd - pos_);
        pos_ = valueEnd;
      }
      attribute.value = DecodeCharacterReferences(raw);
    }
    if (keep && fresh(attribute.name)) token.attributes.push_back(std::move(attribute));
  }
}

// "<!-- ... -->", "<!DOCTYPE ...>", and the bogus comments "<!...>" and "<?...>".
void HtmlTokenizer::ReadComment(HtmlToken& token) {
  if (page_.substr(pos_).starts_with("<!--")) {
    const size_t body = pos_ + 4;
    // "<!-->" and "<!--->" are whole (empty) comments.
    for (std::string_view abrupt : {">", "->"}) {
      if (page_.substr(body).starts_with(abrupt)) {
        token.kind = HtmlToken::Kind::Comment;
        token.text = page_.substr(body, 0);
        pos_ = body + abrupt.size();
        return;
      }
    }
    ReadUntil(token, HtmlToken::Kind::Comment, body, "-->");
    return;
  }
  const bool doctype = StartsWithNoCase(page_, pos_, "<!doctype");
  ReadUntil(token, doctype ? HtmlToken::Kind::Doctype : HtmlToken::Kind::Comment, pos_ + 2, ">");
}

void HtmlTokenizer::ReadUntil(HtmlToken& token, HtmlToken::Kind kind, size_t textStart,
                              std::string_view end) {
  token.kind = kind;
  const size_t close = page_.find(end, textStart);
  const size_t textEnd = close == std::string_view::npos ? page_.size() : close;
  token.text = page_.substr(textStart, textEnd - textStart);
  pos_ = close == std::string_view::npos ? page_.size() : close + end.size();
}

}  // namespace bookpack
