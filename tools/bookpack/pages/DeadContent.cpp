// Told by the markup alone (the element, its type or class id, the file it plays): the content
// itself is never read.
#include "tools/bookpack/pages/DeadContent.h"

#include "tools/bookpack/pages/PageReferences.h"

namespace bookpack {
namespace {

// Works on single tags and comments: PluginOf lowercases the attributes it compares and returns
// the first kind that matches, or nothing, and WhatTheReaderSees turns that kind into report text.
// ZoneOfComment stands apart and parses the body of a comment. No state is kept between calls.
// File names are matched without their query or fragment, so "Intro.SWF?x=1" counts as ".swf".
bool EndsWithSwf(std::string_view address) {
  const size_t cut = address.find_first_of("?#");
  return AsciiLowercase(Trimmed(address.substr(0, cut))).ends_with(".swf");
}

// Must stay in lower case, since it is searched for in a lowercased classid; as a substring, it
// also matches behind a prefix such as "clsid:".
constexpr std::string_view kFlashClassId = "d27cdb6e-ae6d-11cf-96b8-444553540000";

}  // namespace

std::optional<DeadContentUse> PluginOf(const HtmlToken& tag) {
  // A missing attribute reads as an empty string, which matches none of the tests below.
  auto lowered = [&](std::string_view name) {
    const std::string* value = tag.Attribute(name);
    return value ? AsciiLowercase(*value) : std::string();
  };
  if (tag.name == "applet") return DeadContentUse{DeadContent::Applet, "<applet>", {}, tag.offset};
  if (tag.name == "object" || tag.name == "embed") {
    const std::string type = lowered("type");
    const std::string classId = lowered("classid");
    const std::string* file = tag.Attribute(tag.name == "object" ? "data" : "src");
    const std::string shown = "<" + tag.name + ">";
    if (type.find("shockwave-flash") != std::string::npos ||
        classId.find(kFlashClassId) != std::string::npos || (file && EndsWithSwf(*file))) {
      return DeadContentUse{DeadContent::Flash, shown, file ? *file : std::string(), tag.offset};
    }
    if (type.find("java") != std::string::npos || classId.starts_with("java:") ||
        classId.find("8ad9c840-044e-11d1-b3e9-00805f499d93") != std::string::npos) {
      return DeadContentUse{DeadContent::Applet, shown, {}, tag.offset};
    }
  }
  // Each tag is judged without its parent, so an <object> with no telling type, classid or data is
  // still found through this child.
  if (tag.name == "param" && lowered("name") == "movie") {
    const std::string* value = tag.Attribute("value");
    if (value && EndsWithSwf(*value))
      return DeadContentUse{DeadContent::Flash, "<param name=\"movie\">", *value, tag.offset};
  }
  if (tag.name == "script") {
    const std::string type = lowered("type");
    const std::string language = lowered("language");
    if (type.find("vbscript") != std::string::npos ||
        language.find("vbscript") != std::string::npos) {
      // The label is fixed, even when only the language attribute matched.
      return DeadContentUse{
          DeadContent::VbScript, "<script type=\"text/vbscript\">", {}, tag.offset};
    }
  }
  return std::nullopt;
}

std::optional<std::string> ZoneOfComment(std::string_view comment) {
  comment = Trimmed(comment);
  constexpr std::string_view kMark = "saved from url=";
  if (!AsciiLowercase(comment.substr(0, kMark.size())).starts_with(kMark)) return std::nullopt;
  std::string_view url = comment.substr(kMark.size());
  // "(0014)about:internet" loses its first 6 characters. Without a ")", npos + 1 wraps to 0 and
  // nothing is removed.
  if (url.starts_with("(")) url.remove_prefix(std::min(url.find(')') + 1, url.size()));
  url = Trimmed(url.substr(0, url.find_first_of(" \t\r\n")));
  if (url.empty() || SchemeOf(url) == "file") return std::nullopt;
  return std::string(url);
}

// The views point at string literals, so they stay valid after the call.
std::string_view WhatTheReaderSees(DeadContent kind) {
  switch (kind) {
    case DeadContent::Flash:
      return "plays a Flash movie, which no reader's Windows has played since 2021: the reader "
             "sees an empty box or nothing in its place; export the book as HTML pages";
    case DeadContent::Applet:
      return "runs a Java applet, which the reader's window has no player for: the reader sees an "
             "empty box or nothing in its place";
    case DeadContent::VbScript:
      return "is VBScript, which the engine does not run in its newest document mode: whatever "
             "it does never happens; write it in JavaScript";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

}  // namespace bookpack
