// Content the reader's engine has no player for (Flash, Java applets, VBScript), and the
// "saved from url" comment that moves a page into another security zone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/bookpack/pages/HtmlTokenizer.h"

namespace bookpack {

// The kinds of content, each named once per page.
enum class DeadContent { Flash, Applet, VbScript };

struct DeadContentUse {
  DeadContent kind;
  std::string shown;  // the tag, as the report names it
  std::string reference;
  size_t offset;
};

// Flash or a Java applet by the element, its type, class id or file; VBScript by the script's
// type or language.
std::optional<DeadContentUse> PluginOf(const HtmlToken& tag);

// "saved from url=(0014)about:internet": the URL, unless it is a file on this machine,
// whose zone the page keeps.
std::optional<std::string> ZoneOfComment(std::string_view comment);

// What the reader sees in the content's place, and what to do.
std::string_view WhatTheReaderSees(DeadContent kind);

}  // namespace bookpack
