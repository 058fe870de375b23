// Addresses are resolved against the book's names, never the disk: the reader's machine holds
// the book alone in a folder of its own, whatever lies around it on the publisher's.
#include "tools/bookpack/pages/PageReferences.h"

#include "tools/bookpack/pages/HtmlTokenizer.h"

namespace bookpack {
namespace {

// Each "%" with two hex digits after it becomes one byte, so "a%20b" gives "a b"; a stray or
// cut-off "%" stays as written. Decoded bytes are not read again: "%2541" gives "%41".
std::string PercentDecoded(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// Digits, "+", "-" and "." count only after the first character, and the run must end at a ":".
// "js/app.js" stops at the "/" and has no scheme, while "C:\x.png" gives "c", which Resolve takes
// for a drive.
std::string SchemeOf(std::string_view address) {
  size_t i = 0;
  while (i < address.size() &&
         ((address[i] >= 'a' && address[i] <= 'z') || (address[i] >= 'A' && address[i] <= 'Z') ||
          (i > 0 && ((address[i] >= '0' && address[i] <= '9') || address[i] == '+' ||
                     address[i] == '-' || address[i] == '.')))) {
    ++i;
  }
  if (i == 0 || i >= address.size() || address[i] != ':') return {};
  return AsciiLowercase(address.substr(0, i));
}

// The tests run from the most special form to the plainest, and what passes them all is a path
// below the book folder. Whether that file exists is not asked here; the components are still to
// be looked up in BookNames.
Target Resolve(std::string_view written, const BaseFolder& base) {
  std::string address;
  for (char c : Trimmed(written)) {
    if (c != '\t' && c != '\n' && c != '\r') address += c;  // browsers drop these
  }
  if (address.empty() || address[0] == '#') return {};  // this very page
  // A template's placeholder ("{{page}}.jpg", "${n}.png"): a script writes the real address.
  for (std::string_view marker : {"{{", "${", "<%", "{%"}) {
    if (address.find(marker) != std::string::npos) return {};
  }
  if (address.starts_with("\\\\")) return {TargetKind::NetworkShare, {}, false};
  if (address.starts_with("//")) return {TargetKind::Web, {}, false};
  if (const std::string scheme = SchemeOf(address); !scheme.empty()) {
    if (scheme.size() == 1) return {TargetKind::Absolute, {}, false};  // a drive letter
    if (scheme == "http" || scheme == "https" || scheme == "ftp")
      return {TargetKind::Web, {}, false};
    if (scheme == "file") return {TargetKind::Absolute, {}, false};
    return {};  // data:, javascript:, mailto:, about: ... name no file
  }
  // Cut before decoding, so that an encoded "#" or "?" stays part of the file name:
  // "a%23b.png?v=2" becomes "a%23b.png", then "a#b.png".
  if (const size_t cut = address.find_first_of("?#"); cut != std::string::npos) address.resize(cut);
  const std::string path = PercentDecoded(address);
  if (path.empty()) return {};
  if (path[0] == '/' || path[0] == '\\') return {TargetKind::Absolute, {}, false};
  Target target{TargetKind::Local, base.components, false};
  size_t start = 0;
  // From the base folder "text", "../img/a.png" first drops "text" and then adds "img" and
  // "a.png". A ".." with nothing left to drop has climbed out of the book, even if later segments
  // would lead back in.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      if (target.components.empty()) return {TargetKind::Outside, {}, false};
      target.components.pop_back();
    } else if (!segment.empty() && segment != ".") {
      target.components.push_back(segment);
    }
    start = end + 1;
  }
  const std::string last = path.substr(path.find_last_of("/\\") + 1);  // npos + 1: the whole
  // "img/", "." and "img/.." all name a folder, not a file; the components alone no longer show
  // that.
  target.endsWithSlash = last.empty() || last == "." || last == "..";
  return target;
}

std::string Joined(const std::vector<std::string>& components) {
  std::string out;
  for (const std::string& c : components) out += (out.empty() ? "" : "\\") + c;
  return out;
}

// Splits at "\" only, as book names are written: "text\ch1\p.html" gives "text" and "ch1". A file
// at the top of the book gives an empty list.
std::vector<std::string> FolderOf(std::string_view name) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t cut = name.find('\\'); cut != std::string_view::npos; cut = name.find('\\', start)) {
    out.emplace_back(name.substr(start, cut - start));
    start = cut + 1;
  }
  return out;
}

BookNames::BookNames(std::span<const std::string> names, std::span<const std::string> leftOut)
    : leftOut_(leftOut.begin(), leftOut.end()) {
  for (size_t i = 0; i < names.size(); ++i) {
    // emplace keeps the first entry, so of names that differ only in letter case lowered_
    // remembers the earliest.
    exact_.emplace(names[i], i);
    lowered_.emplace(AsciiLowercase(names[i]), names[i]);
  }
}

std::optional<size_t> BookNames::IndexOf(const std::string& name) const {
  const auto it = exact_.find(name);
  if (it == exact_.end()) return std::nullopt;
  return it->second;
}

// An exactly written name is found here too, so this tells of a case difference only after Holds
// has said no.
std::optional<std::string> BookNames::InOtherCase(const std::string& name) const {
  const auto it = lowered_.find(AsciiLowercase(name));
  if (it == lowered_.end()) return std::nullopt;
  return it->second;
}

}  // namespace bookpack
