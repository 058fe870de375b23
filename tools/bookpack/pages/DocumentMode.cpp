// The engine reads the tag only at the head of the head: after anything it reads first (a
// script, a style sheet, the body's text) the page's mode is settled.
#include "tools/bookpack/pages/DocumentMode.h"

#include <string>

#include "tools/bookpack/pages/HtmlTokenizer.h"

namespace bookpack {
namespace {

bool IsBlank(std::string_view text) { return Trimmed(text).empty(); }

constexpr std::string_view kOldModeEffect =
    ", so the embedded browser shows it in an old document mode; ";

// "IE=edge", or a version of 9 or more; a content may list several ("IE=9; IE=8", "IE=edge,
// chrome=1") and the engine takes the newest it knows.
bool AsksForNewestMode(std::string_view content) {
  size_t start = 0;
  while (start <= content.size()) {
    size_t end = content.find_first_of(",;", start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view part = Trimmed(content.substr(start, end - start));
    const size_t equals = part.find('=');
    if (equals != std::string_view::npos &&
        AsciiLowercase(Trimmed(part.substr(0, equals))) == "ie") {
      const std::string value = AsciiLowercase(Trimmed(part.substr(equals + 1)));
      if (value == "edge") return true;
      size_t digits = 0;
      while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
      if (digits > 0 && (digits > 1 || value[0] >= '9')) return true;
    }
    start = end + 1;
  }
  return false;
}

bool IsModeTag(const HtmlToken& token) {
  if (token.kind != HtmlToken::Kind::StartTag || token.name != "meta") return false;
  const std::string* equiv = token.Attribute("http-equiv");
  return equiv && AsciiLowercase(Trimmed(*equiv)) == "x-ua-compatible";
}

// What ends the part of the head where the engine still reads the tag: any element but
// html, head, title and meta, the end of the head, or the text of the body.
std::optional<std::string> ModeTagBlocker(const HtmlToken& token) {
  switch (token.kind) {
    case HtmlToken::Kind::StartTag:
      if (token.name == "html" || token.name == "head" || token.name == "title" ||
          token.name == "meta") {
        return std::nullopt;
      }
      return "<" + token.name + ">";
    case HtmlToken::Kind::EndTag:
      if (token.name == "head" || token.name == "body" || token.name == "html")
        return "</" + token.name + ">";
      return std::nullopt;
    case HtmlToken::Kind::Text:
      if (IsBlank(token.text)) return std::nullopt;
      return std::string("the page's text");
    default:
      return std::nullopt;
  }
}

}  // namespace

bool IsModeProblem(PageProblem problem) {
  return problem == PageProblem::NoModeTag || problem == PageProblem::ModeTagInComment ||
         problem == PageProblem::ModeTagTooLate || problem == PageProblem::OldMode;
}

std::optional<PageFinding> CheckDocumentMode(std::string_view pageName, std::string_view raw) {
  const std::string page = Narrowed(raw);
  HtmlTokenizer tokenizer(page);
  HtmlToken token;
  std::optional<std::string> blocker;
  bool inComment = false;
  bool inTitle = false;  // the title's text is no text of the body
  while (tokenizer.Next(token)) {
    const bool titleText = inTitle && token.kind == HtmlToken::Kind::Text;
    inTitle = token.kind == HtmlToken::Kind::StartTag && token.name == "title";
    if (titleText) continue;
    if (token.kind == HtmlToken::Kind::Comment &&
        AsciiLowercase(token.text).find("x-ua-compatible") != std::string::npos) {
      inComment = true;
    }
    if (IsModeTag(token)) {
      const std::string* content = token.Attribute("content");
      if (blocker) {
        return PageFinding{std::string(pageName),
                           {},
                           PageProblem::ModeTagTooLate,
                           "has its X-UA-Compatible meta tag after " + *blocker +
                               ", where the engine ignores it" + std::string(kOldModeEffect) +
                               "put this line first in its <head>, before every element but "
                               "<title> and other <meta> tags: " +
                               std::string(kCompatibleMetaTag)};
      }
      if (!content || !AsksForNewestMode(*content)) {
        return PageFinding{std::string(pageName),
                           {},
                           PageProblem::OldMode,
                           "has an X-UA-Compatible meta tag that asks for an old document mode "
                           "(content=\"" +
                               (content ? *content : std::string()) +
                               "\"); ask for the newest with " + std::string(kCompatibleMetaTag)};
      }
      return std::nullopt;
    }
    if (!blocker) blocker = ModeTagBlocker(token);
  }
  if (inComment) {
    return PageFinding{std::string(pageName),
                       {},
                       PageProblem::ModeTagInComment,
                       "has its X-UA-Compatible meta tag only inside a comment, where the engine "
                       "does not read it" +
                           std::string(kOldModeEffect) +
                           "add this line to its <head>: " + std::string(kCompatibleMetaTag)};
  }
  return PageFinding{std::string(pageName),
                     {},
                     PageProblem::NoModeTag,
                     "has no X-UA-Compatible meta tag" + std::string(kOldModeEffect) +
                         "add this line to its <head>: " + std::string(kCompatibleMetaTag)};
}

}  // namespace bookpack
