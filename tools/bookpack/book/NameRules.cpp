// Name and main-file checks shared by build (which refuses) and verify (which reports).
#include "tools/bookpack/book/NameRules.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "BookFormat/BookFormat.h"
#include "BookFormat/DeviceNames.h"
#include "tools/bookpack/book/FindingReport.h"
#include "tools/bookpack/io/TextConversion.h"

namespace bookpack {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
  return out;
}

// The launcher's own rule, told apart by cause so the publisher knows what to rename.
void CheckLauncherRule(std::string_view name, Findings& out) {
  const char* leaving = ", so the launcher refuses it as leaving the book folder";
  if (name.find(':') != std::string_view::npos) {
    out.push_back(Error(name, std::string("holds \":\"") + leaving));
  }
  if (name.front() == '\\' || name.front() == '/') {
    out.push_back(Error(name, std::string("begins with a slash") + leaving));
  }
  if (book::HasParentComponent(name)) {
    out.push_back(Error(name, std::string("has a \"..\" component") + leaving));
  }
}

// The character that begins at text[at], as "é" (U+00E9), as a control character's U+XXXX,
// or as the byte when no UTF-8 character begins there: which character of a name is refused.
std::string DescribeCharacter(std::string_view text, size_t at) {
  uint32_t code = 0;
  const size_t length = DecodeUtf8At(text, at, code);
  if (length == 0) {
    char byte[8];
    (void)std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[at]));
    return std::string("the byte ") + byte + " (not UTF-8)";
  }
  char number[16];
  (void)std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(code));
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
    return std::string("the control character ") + number;
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of + here.
  std::string out = "\"";
  out.append(text.substr(at, length));
  out.append("\" (").append(number).append(")");
  return out;
}

void CheckCharacters(std::string_view name, Findings& out) {
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte > 0x7E) {
      out.push_back(
          Error(name, "holds " + DescribeCharacter(name, i) + std::string(kAllowedCharacters)));
      break;
    }
  }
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

// Of each kind the first component is named and the rest counted, so that a name of many
// thousand components draws a few findings, not one per component. (The launcher extracts
// any depth, so deep names are no finding.)
void CheckComponents(std::string_view name, Findings& out) {
  size_t empty = 0;
  size_t devices = 0;
  size_t trailing = 0;
  std::string firstDevice, firstTrailing;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('\\', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(start, end - start);
    if (component.empty()) {
      ++empty;
    } else if (component != "..") {
      if (IsReservedDeviceName(component) && devices++ == 0) firstDevice = component;
      if ((component.back() == '.' || component.back() == ' ') && trailing++ == 0)
        firstTrailing = component;
    }
    start = end + 1;
  }
  auto others = [](size_t count, std::string_view what) {
    return count > 1 ? " (and " + std::to_string(count - 1) + " more " + std::string(what) + ")"
                     : std::string();
  };
  if (empty == 1) out.push_back(Error(name, "has an empty path component"));
  if (empty > 1)
    out.push_back(Error(name, "has " + std::to_string(empty) + " empty path components"));
  if (devices > 0) {
    out.push_back(Error(name, "uses the reserved device name \"" + ShortName(firstDevice) +
                                  "\" as a path component" + others(devices, "such components")));
  }
  if (trailing > 0) {
    out.push_back(Error(name, "has the component \"" + ShortName(firstTrailing) +
                                  "\", which ends in a dot or a space that Windows drops" +
                                  others(trailing, "such components")));
  }
}

}  // namespace

bool IsReservedDeviceName(std::string_view component) {
  // Windows is handed a name's bytes in the reader's code page (the launcher's single-byte
  // calls, bookpack.exe's conversion): most of them put the superscript digits at 0xB2, 0xB3
  // and 0xB9, where Latin-1 has them, and a reader whose code page is UTF-8 gets the name's
  // UTF-8 reading. A device name in either reading counts.
  std::u32string byteReading;
  for (const char byte : component) byteReading += static_cast<unsigned char>(byte);
  if (book::IsWindowsDeviceName(byteReading)) return true;
  std::u32string utf8Reading;
  for (size_t at = 0; at < component.size();) {
    uint32_t code = 0;
    const size_t length = DecodeUtf8At(component, at, code);
    if (length == 0) return false;
    utf8Reading += static_cast<char32_t>(code);
    at += length;
  }
  return book::IsWindowsDeviceName(utf8Reading);
}

Findings CheckLauncherName(std::string_view name) {
  Findings out;
  if (!name.empty()) CheckLauncherRule(name, out);
  return out;
}

Findings CheckPortableName(std::string_view name) {
  Findings out;
  if (name.empty()) {
    out.push_back(Error(name, "is empty"));
    return out;
  }
  CheckCharacters(name, out);
  CheckComponents(name, out);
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

Findings CheckCollisions(std::span<const std::string> names) {
  Findings out;
  // Lowercased name -> first name seen. Sorted, so that the names inside a folder "x" follow
  // "x\" at once: no folder prefix of any name is stored, which for a name of many thousand
  // components would be a copy per component.
  std::map<std::string, std::string> files;
  for (const std::string& name : names) {
    const std::string key = Lower(name);
    if (auto [it, fresh] = files.emplace(key, name); !fresh) {
      out.push_back(Error(name, it->second == name
                                    ? "appears twice; the later entry would replace the earlier"
                                    : "differs from \"" + it->second +
                                          "\" only in letter case, and Windows would store both "
                                          "as one file"));
    }
  }
  for (const auto& [key, name] : files) {
    const std::string folder = key + '\\';
    if (auto it = files.lower_bound(folder); it != files.end() && it->first.starts_with(folder)) {
      out.push_back(
          Error(name, "is a file, but \"" + it->second + "\" needs a folder of that name"));
    }
  }
  return out;
}

std::string LowerExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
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
