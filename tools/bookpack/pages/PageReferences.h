// What a page's or style sheet's address leads to, resolved as the engine resolves it on the
// reader's disk, and the book's names it is looked up among.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tools/bookpack/book/Findings.h"

namespace bookpack {

// Where relative addresses of a page or style sheet are resolved: a folder of the book.
struct BaseFolder {
  std::vector<std::string> components;
  bool usable = true;  // false when a <base> sends them out of the book (reported once)
};

struct Reference {
  std::string address;
  std::string shown;  // how the report names it: <script src="...">, url(...)
  bool fetched;       // loaded with the page; a link the reader clicks is not
  // Breaks for what the page cannot work without (a script, a style sheet, a frame);
  // degrades for an image, a font, a link.
  Impact impact = Impact::Degrades;
  std::optional<size_t> offset;  // of the tag or the style text in a page
};

enum class TargetKind { None, Web, NetworkShare, Absolute, Outside, Local };

struct Target {
  TargetKind kind = TargetKind::None;
  std::vector<std::string> components;  // Local: below the book folder
  bool endsWithSlash = false;
};

// The scheme of an absolute address, lowercase; empty for a relative one.
std::string SchemeOf(std::string_view address);

// Where the address leads from the base folder; None for one that names no file of its own
// (this very page, a template's placeholder, data: and the like).
Target Resolve(std::string_view written, const BaseFolder& base);

// Components joined with "\", as the book names its files.
std::string Joined(const std::vector<std::string>& components);

// The folder a book file is in, as components.
std::vector<std::string> FolderOf(std::string_view name);

// The book's file names, looked up exactly and in any letter case.
class BookNames {
 public:
  BookNames(std::span<const std::string> names, std::span<const std::string> leftOut);
  bool Holds(const std::string& name) const { return exact_.contains(name); }
  std::optional<size_t> IndexOf(const std::string& name) const;
  bool LeftOut(const std::string& name) const { return leftOut_.contains(name); }
  // The book's name for a file that differs only in letter case, or nothing.
  std::optional<std::string> InOtherCase(const std::string& name) const;

 private:
  std::unordered_map<std::string, size_t> exact_;
  std::unordered_map<std::string, std::string> lowered_;
  std::unordered_set<std::string> leftOut_;
};

}  // namespace bookpack
