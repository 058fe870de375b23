// Name and main-file checks shared by build (which refuses) and verify (which reports).
#include "tools/bookpack/NameRules.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "BookFormat/BookFormat.h"
#include "tools/bookpack/TerminalText.h"

namespace bookpack {
namespace {

// Judges entry names first one by one, then as a set. CheckName joins the launcher's refusals with
// the portability checks for a single name, while CheckCollisions needs the whole list, because a
// clash shows only between names. The helpers append to a shared Findings list and go on, so one
// name can earn several findings. Letter case is folded for ASCII only, whatever the locale.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
  return out;
}

Finding Error(std::string_view name, std::string message) {
  return {Severity::Error, std::string(name), std::move(message)};
}

Finding Warning(std::string_view name, std::string message) {
  return {Severity::Warning, std::string(name), std::move(message)};
}

// The launcher's own rule, told apart by cause so the publisher knows what to rename.
void CheckLauncherRule(std::string_view name, Findings& out) {
  const char* leaving = ", so the launcher refuses it as leaving the book folder";
  if (name.find(':') != std::string_view::npos) {
    out.push_back(Error(name, std::string("holds \":\"") + leaving));
  }
  // front() needs a non-empty name; CheckLauncherName tests for that before it calls here.
  if (name.front() == '\\' || name.front() == '/') {
    out.push_back(Error(name, std::string("begins with a slash") + leaving));
  }
  if (book::HasParentComponent(name)) {
    out.push_back(Error(name, std::string("has a \"..\" component") + leaving));
  }
}

void CheckCharacters(std::string_view name, Findings& out) {
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // Only printable ASCII, space to tilde, passes. The cast to unsigned matters: with a signed
    // char, bytes from 0x80 up would be negative.
    if (byte < 0x20 || byte > 0x7E) {
      out.push_back(
          Error(name, "holds " + DescribeCharacter(name, i) + std::string(kAllowedCharacters)));
      // One finding per name is enough: a letter such as u-umlaut is two bytes in UTF-8 and would
      // otherwise be reported twice.
      break;
    }
  }
  // Searched by character and not by position, so a name with three question marks gets one
  // finding. The colon is not in this list because CheckLauncherRule reports it.
  for (char c : std::string_view("<>\"|?*")) {
    if (name.find(c) != std::string_view::npos) {
      out.push_back(Error(name, std::string("holds the character '") + c +
                                    "', which Windows does not allow in file names"));
    }
  }
  if (name.find('/') != std::string_view::npos) {
    out.push_back(Error(name, "holds \"/\": packages separate folders with \"\\\" only"));
  }
}

void CheckComponents(std::string_view name, Findings& out) {
  size_t start = 0;
  size_t depth = 0;
  // The <= lets a trailing backslash yield one last, empty component: "a\" has size 2, start
  // becomes 2, and the empty rest is reported. Without a trailing backslash, start ends at size +
  // 1 and the loop stops.
  while (start <= name.size()) {
    size_t end = name.find('\\', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(start, end - start);
    ++depth;
    if (component.empty()) {
      // CheckLauncherRule reports "..", and the dot test below would report it a second time.
      out.push_back(Error(name, "has an empty path component"));
    } else if (component != "..") {
      if (IsReservedDeviceName(component)) {
        out.push_back(Error(name, "uses the reserved device name \"" + std::string(component) +
                                      "\" as a path component"));
      }
      if (component.back() == '.' || component.back() == ' ') {
        out.push_back(Error(name, "has the component \"" + std::string(component) +
                                      "\", which ends in a dot or a space that Windows drops"));
      }
    }
    start = end + 1;
  }
  // The file name counts as a component: "a\b\c.htm" has depth 3 and passes, "a\b\c\d.htm" has
  // depth 4 and gets the warning.
  if (depth > 3) {
    out.push_back(
        Warning(name, "lies more than two subfolders deep; books usually stay within two"));
  }
}

}  // namespace

bool IsReservedDeviceName(std::string_view component) {
  // Only the part before the first dot counts, so "NUL.tar.gz" gives "nul". Trailing spaces go
  // next, so "con .txt" is reserved as well.
  std::string stem = Lower(component.substr(0, component.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  // The size test comes before stem[3] is read. "com1" to "com9" match; "com0" and "com10" do not.
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

Findings CheckLauncherName(std::string_view name) {
  Findings out;
  if (!name.empty()) CheckLauncherRule(name, out);
  return out;
}

Findings CheckPortableName(std::string_view name) {
  Findings out;
  // CheckLauncherName returns nothing for an empty name, so this is the one finding CheckName
  // gives for it.
  if (name.empty()) {
    out.push_back(Error(name, "is empty"));
    return out;
  }
  CheckCharacters(name, out);
  CheckComponents(name, out);
  // The 1 is the backslash between the book's folder and the name. size() counts bytes, which
  // equals characters for the ASCII names that CheckCharacters accepts.
  const size_t extracted =
      kTypicalBookRoot.size() + kBookIdLength + kReaderSuffixLength + 1 + name.size();
  if (extracted > kMaxWindowsPath) {
    out.push_back(Error(name, "would be extracted to a path of " + std::to_string(extracted) +
                                  " characters below \"" + std::string(kTypicalBookRoot) +
                                  "<id>.1\\\", over the " + std::to_string(kMaxWindowsPath) +
                                  " that Windows allows; keep names within " +
                                  std::to_string(kMaxNameLength) + " characters"));
  }
  return out;
}

Findings CheckName(std::string_view name) {
  Findings out = CheckLauncherName(name);
  for (Finding& f : CheckPortableName(name)) out.push_back(std::move(f));
  return out;
}

// The first loop fills both maps and reports repeated names; the second compares files with
// folders. It has to wait for the full list, because a file may come before or after the entry
// that needs a folder of its name.
Findings CheckCollisions(std::span<const std::string> names) {
  Findings out;
  std::map<std::string, std::string> files;  // lowercased name -> first name seen
  // Only looked up, never walked: a hash table keeps a book of many files cheap to check.
  std::unordered_map<std::string, std::string> folders;  // lowercased folder -> a name inside it
  for (const std::string& name : names) {
    const std::string key = Lower(name);
    // emplace keeps the first name seen, so each later one is reported against it: after "A.htm",
    // "a.htm" finds the key taken and gets the letter-case message.
    if (auto [it, fresh] = files.emplace(key, name); !fresh) {
      out.push_back(Error(name, it->second == name
                                    ? "appears twice; the later entry would replace the earlier"
                                    : "differs from \"" + it->second +
                                          "\" only in letter case, and Windows would store both "
                                          "as one file"));
    }
    // Records every folder above the file: "a\b\c.htm" adds "a" and "a\b". With "img\x.png" in the
    // list, a file called "img" is then found in the second loop.
    for (size_t cut = key.find('\\'); cut != std::string::npos; cut = key.find('\\', cut + 1)) {
      folders.try_emplace(key.substr(0, cut), name);
    }
  }
  // The map is walked in key order, so these findings come in the same order however the names
  // were listed.
  for (const auto& [key, name] : files) {
    if (auto it = folders.find(key); it != folders.end()) {
      out.push_back(
          Error(name, "is a file, but \"" + it->second + "\" needs a folder of that name"));
    }
  }
  return out;
}

std::string LowerExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  // A dot in a folder name is no extension: "v1.2\readme" gives an empty result, "html\A.HTM"
  // gives ".htm". The dot is part of the result, so callers compare with ".css" and the like.
  const size_t separator = name.find_last_of("\\:");
  if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) {
    return {};
  }
  return Lower(name.substr(dot));
}

Findings CheckMainFile(std::string_view mainName, bool runDirect) {
  Findings out;
  const std::string extension = LowerExtension(mainName);
  if (extension == ".opf" && runDirect) {
    out.push_back(Warning(mainName,
                          "is an .opf book: the launcher always hands it to the desktop viewer, "
                          "so the run-direct flag has no effect"));
  }
  return out;
}

}  // namespace bookpack
