// The engine resolves a page's addresses from the page's own folder (or the folder its <base>
// names) on the reader's disk, where the book lies alone in a folder of its own; these checks
// resolve them the same way against the book's file names, so a page that only works on the
// publisher's machine is found before it ships.
#include "tools/bookpack/PageChecks.h"

#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "tools/bookpack/CssReferences.h"
#include "tools/bookpack/HtmlTokenizer.h"
#include "tools/bookpack/NameRules.h"
#include "tools/bookpack/ScriptCheck.h"

namespace bookpack {
namespace {

// Tests the pages and style sheets of a book for what would fail on a reader's machine. CheckPages
// narrows each file's text; for a page it judges the document mode tag, collects the references,
// settles the base folder and resolves every address against it, then has the scripts checked. A
// style sheet goes through the reference steps only, with its own folder as base. All findings
// land in one vector, in the order of the book's names.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result is a view into the argument's characters and must not outlive them. Text of nothing
// but white space gives an empty view.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool IsBlank(std::string_view text) { return Trimmed(text).empty(); }

// The page as the tokenizer reads it: without a UTF-8 byte order mark, which the browser
// drops (an editor on Windows often writes one), and a UTF-16 page narrowed to its ASCII
// characters, which are all that tags, attributes and file names use.
std::string Narrowed(std::string_view raw) {
  // The mark decides which byte of each pair is the low one. After FF FE, the bytes 3C 00 give low
  // 3C and high 00, the character "<"; after FE FF the same character is stored as 00 3C.
  const bool little = raw.starts_with("\xFF\xFE");
  if (!little && !raw.starts_with("\xFE\xFF")) {
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    return std::string(raw);
  }
  std::string out;
  // Starts behind the two bytes of the mark. The test on i + 1 drops an odd last byte, which has
  // no partner.
  for (size_t i = 2; i + 1 < raw.size(); i += 2) {
    const auto low = static_cast<unsigned char>(raw[little ? i : i + 1]);
    const auto high = static_cast<unsigned char>(raw[little ? i + 1 : i]);
    // Each 16-bit unit yields exactly one character. Anything beyond ASCII becomes "?", so a file
    // name with such a letter no longer matches the book's own.
    out += (high == 0 && low < 0x80) ? static_cast<char>(low) : '?';
  }
  return out;
}

// ---- document mode ----

constexpr std::string_view kOldModeEffect =
    ", so the embedded browser shows it in an old document mode; ";

// "IE=edge", or a version of 9 or more; a content may list several ("IE=9; IE=8", "IE=edge,
// chrome=1") and the engine takes the newest it knows.
bool AsksForNewestMode(std::string_view content) {
  // Walks the parts between commas and semicolons; one that asks for a new enough mode settles it,
  // wherever it stands. An empty content has a single empty part and gives false.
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
      // Two or more digits count as 9 or above without being converted, so a long number cannot
      // overflow. "IE=10" has two digits and passes, "IE=8" has one below 9 and fails, and
      // "IE=EmulateIE9" has no leading digit and fails.
      if (digits > 0 && (digits > 1 || value[0] >= '9')) return true;
    }
    start = end + 1;
  }
  return false;
}

bool IsModeTag(const HtmlToken& token) {
  if (token.kind != HtmlToken::Kind::StartTag || token.name != "meta") return false;
  const std::string* equiv = token.Attribute("http-equiv");
  // The attribute may be absent, hence the pointer test first. Case and surrounding spaces in its
  // value do not matter.
  return equiv && AsciiLowercase(Trimmed(*equiv)) == "x-ua-compatible";
}

// What ends the part of the head where the engine still reads the tag: any element but
// html, head, title and meta, the end of the head, or the text of the body.
std::optional<std::string> ModeTagBlocker(const HtmlToken& token) {
  // Returns the words the report uses for the obstacle, or nothing when the token leaves the tag
  // readable. Comments fall under default and so never block.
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
      // White space between tags, such as line breaks in the head, is no body text.
      if (IsBlank(token.text)) return std::nullopt;
      return std::string("the page's text");
    default:
      return std::nullopt;
  }
}

// ---- references ----

// Where relative addresses of a page or style sheet are resolved: a folder of the book.
struct BaseFolder {
  std::vector<std::string> components;
  bool usable = true;  // false when a <base> sends them out of the book (reported once)
};

struct Reference {
  std::string address;
  std::string shown;  // how the report names it: <script src="...">, url(...)
  bool fetched;       // loaded with the page; a link the reader clicks is not
};

// Resolve sorts each address into one of these. None names no other file, Outside climbs above the
// book folder with "..", and only Local carries components to look up.
enum class TargetKind { None, Web, NetworkShare, Absolute, Outside, Local };

struct Target {
  TargetKind kind = TargetKind::None;
  std::vector<std::string> components;  // Local: below the book folder
  bool endsWithSlash = false;
};

std::string PercentDecoded(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A percent sign without two hex digits behind it stays as written, so "100%" and "%zz" come
    // through unchanged. "%20" gives 2 * 16 + 0 = 32, a space.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The scheme of an absolute address, lowercase; empty for a relative one.
std::string SchemeOf(std::string_view address) {
  size_t i = 0;
  // A scheme starts with a letter; digits, plus, minus and dot are accepted only after it. The run
  // must end at a colon, so "page.htm" stops at the end of the text and counts as relative.
  while (i < address.size() &&
         ((address[i] >= 'a' && address[i] <= 'z') || (address[i] >= 'A' && address[i] <= 'Z') ||
          (i > 0 && ((address[i] >= '0' && address[i] <= '9') || address[i] == '+' ||
                     address[i] == '-' || address[i] == '.')))) {
    ++i;
  }
  if (i == 0 || i >= address.size() || address[i] != ':') return {};
  return AsciiLowercase(address.substr(0, i));
}

// The order of tests matters: network and web forms first, then schemes, and only what is left is
// taken as a path. From the page "html\ch1\a.htm", "../img/x%20y.png?v=1" loses its query, is
// decoded to "../img/x y.png", drops "ch1" and ends as html, img, "x y.png".
Target Resolve(std::string_view written, const BaseFolder& base) {
  std::string address;
  for (char c : Trimmed(written)) {
    if (c != '\t' && c != '\n' && c != '\r') address += c;  // browsers drop these
  }
  if (address.empty() || address[0] == '#') return {};  // this very page
  if (address.starts_with("\\\\")) return {TargetKind::NetworkShare, {}, false};
  if (address.starts_with("//")) return {TargetKind::Web, {}, false};
  if (const std::string scheme = SchemeOf(address); !scheme.empty()) {
    // "C:\book\a.png" looks like an address with the scheme "c".
    if (scheme.size() == 1) return {TargetKind::Absolute, {}, false};  // a drive letter
    if (scheme == "http" || scheme == "https" || scheme == "ftp")
      return {TargetKind::Web, {}, false};
    if (scheme == "file") return {TargetKind::Absolute, {}, false};
    return {};  // data:, javascript:, mailto:, about: ... name no file
  }
  // Cut before decoding, so an encoded mark stays part of the file name: "a%23b.htm" names the
  // file "a#b.htm". Decoding first would cut it down to "a".
  if (const size_t cut = address.find_first_of("?#"); cut != std::string::npos) address.resize(cut);
  const std::string path = PercentDecoded(address);
  // An address of only a query, such as "?x=1", has nothing left and means the page itself.
  if (path.empty()) return {};
  if (path[0] == '/' || path[0] == '\\') return {TargetKind::Absolute, {}, false};
  Target target{TargetKind::Local, base.components, false};
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      // With no folder left to leave, the next step up is out of the book. Later segments cannot
      // bring the address back, so the loop ends here.
      if (target.components.empty()) return {TargetKind::Outside, {}, false};
      target.components.pop_back();
    } else if (!segment.empty() && segment != ".") {
      target.components.push_back(segment);
    }
    start = end + 1;
  }
  const std::string last = path.substr(path.find_last_of("/\\") + 1);  // npos + 1: the whole
  // Marks an address that names a folder: "img/" and ".." set it, "img" does not. BaseFor and the
  // text of the Missing finding depend on it.
  target.endsWithSlash = last.empty() || last == "." || last == "..";
  return target;
}

std::string Joined(const std::vector<std::string>& components) {
  std::string out;
  // Joins with the backslash that separates folders in the book's names, so the result can be
  // looked up directly.
  for (const std::string& c : components) out += (out.empty() ? "" : "\\") + c;
  return out;
}

// Drops the file name and keeps the folders: "html\ch1\a.htm" gives html and ch1. A file at the
// top of the book gives an empty list.
std::vector<std::string> FolderOf(std::string_view name) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t cut = name.find('\\'); cut != std::string_view::npos; cut = name.find('\\', start)) {
    out.emplace_back(name.substr(start, cut - start));
    start = cut + 1;
  }
  return out;
}

class BookNames {
 public:
  explicit BookNames(std::span<const std::string> names) {
    for (size_t i = 0; i < names.size(); ++i) {
      // emplace does not overwrite, so for a repeated name the first index stays, and among names
      // equal but for case the first spelling stays.
      exact_.emplace(names[i], i);
      lowered_.emplace(AsciiLowercase(names[i]), names[i]);
    }
  }
  bool Holds(const std::string& name) const { return exact_.contains(name); }
  std::optional<size_t> IndexOf(const std::string& name) const {
    const auto it = exact_.find(name);
    if (it == exact_.end()) return std::nullopt;
    return it->second;
  }
  // The book's name for a file that differs only in letter case, or nothing.
  std::optional<std::string> InOtherCase(const std::string& name) const {
    const auto it = lowered_.find(AsciiLowercase(name));
    if (it == lowered_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::unordered_map<std::string, size_t> exact_;
  std::unordered_map<std::string, std::string> lowered_;
};

constexpr std::string_view kCopyIntoBook = "; copy the file into the book and refer to it there";

// Elements whose href the engine loads with the page; any other rel is a link to follow.
bool LinkIsFetched(const HtmlToken& tag) {
  const std::string* rel = tag.Attribute("rel");
  if (!rel) return false;
  const std::string lower = AsciiLowercase(*rel);
  for (std::string_view word : {"stylesheet", "icon", "preload", "prefetch", "import"}) {
    // A substring search, because rel may list several words: "shortcut icon" and "alternate
    // stylesheet" both count as fetched.
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string ShownAttribute(const HtmlToken& tag, std::string_view attribute,
                           const std::string& value) {
  return "<" + tag.name + " " + std::string(attribute) + "=\"" + value + "\">";
}

void AddCssReferences(std::string_view css, std::vector<Reference>& out) {
  for (CssReference& r : FindCssReferences(css)) {
    // Built before the next line moves r.address away; the other order would show an empty
    // address.
    std::string shown = r.import ? "@import \"" + r.address + "\"" : "url(" + r.address + ")";
    out.push_back({std::move(r.address), std::move(shown), true});
  }
}

struct PageReferences {
  std::vector<Reference> references;
  std::optional<Reference> base;  // the first <base href>, which the engine uses
};

PageReferences FindPageReferences(std::string_view page) {
  PageReferences found;
  HtmlTokenizer tokenizer(page);
  HtmlToken token;
  bool inStyle = false;
  while (tokenizer.Next(token)) {
    // inStyle still describes the previous token here, so only text directly after a <style> start
    // tag is read as CSS. Updating it before this test would miss every style block.
    if (token.kind == HtmlToken::Kind::Text && inStyle)
      AddCssReferences(token.text, found.references);
    inStyle = token.kind == HtmlToken::Kind::StartTag && token.name == "style";
    if (token.kind != HtmlToken::Kind::StartTag) continue;
    for (const HtmlAttribute& a : token.attributes) {
      if (a.name == "style") {
        AddCssReferences(a.value, found.references);
      } else if (a.name == "src" || a.name == "background" || a.name == "poster" ||
                 (a.name == "data" && token.name == "object")) {
        found.references.push_back({a.value, ShownAttribute(token, a.name, a.value), true});
      } else if (a.name == "href") {
        Reference r{a.value, ShownAttribute(token, a.name, a.value), false};
        if (token.name == "base") {
          // Later <base> tags are dropped. The first is kept apart from the other references
          // because it changes how they resolve and need not name a file.
          if (!found.base) found.base = std::move(r);
        } else if (token.name == "a" || token.name == "area") {
          found.references.push_back(std::move(r));
        } else if (token.name == "link") {
          // The flag matters for web addresses only: Check lets a link to the web pass unless it
          // is fetched, but reports a missing local file either way.
          r.fetched = LinkIsFetched(token);
          found.references.push_back(std::move(r));
        }
      }
    }
  }
  return found;
}

// One checker serves one file, so its memory of reported addresses starts empty for each. It keeps
// references to the name table and the output vector, and both must outlive it.
class PageChecker {
 public:
  PageChecker(const BookNames& book, std::string page, std::vector<PageFinding>& out)
      : book_(book), page_(std::move(page)), out_(out) {}

  void Report(const Reference& r, PageProblem problem, std::string message) {
    // An address used ten times on a page is reported once for each kind of problem, in the words
    // of its first use.
    if (reported_.emplace(r.address, problem).second) {
      out_.push_back({page_, r.address, problem, r.shown + " " + std::move(message)});
    }
  }

  // Resolves <base>; false when it leads out of the book, and every relative address with it.
  BaseFolder BaseFor(const std::optional<Reference>& base) {
    BaseFolder folder{FolderOf(page_), true};
    if (!base) return folder;
    // The <base> is itself resolved from the page's own folder. One that names no file, such as
    // "#top", leaves that folder in force.
    const Target target = Resolve(base->address, folder);
    switch (target.kind) {
      case TargetKind::None:
        return folder;
      case TargetKind::Local:
        folder.components = target.components;
        // A base that names a file stands for the folder around it: "sub/index.htm" gives sub, and
        // so does "sub/". Without the trailing slash, "sub" gives the top folder.
        if (!target.endsWithSlash && !folder.components.empty()) folder.components.pop_back();
        return folder;
      case TargetKind::Web:
        Report(*base, PageProblem::FromWeb,
               "has the page fetch every relative address from the web, so a reader without "
               "internet gets a broken page; remove it");
        break;
      default:
        Report(*base, PageProblem::Outside,
               "sends every relative address of the page out of the book folder, where the reader "
               "has none of its files; remove it");
        break;
    }
    // Reached only after one of the two reports above. The flag keeps Check from adding a Missing
    // or LetterCase finding for every relative address on the page.
    folder.usable = false;
    return folder;
  }

  void Check(const Reference& r, const BaseFolder& base) {
    const Target target = Resolve(r.address, base);
    switch (target.kind) {
      case TargetKind::None:
        return;
      case TargetKind::Web:
        // A link the reader clicks may lead to the web; only what is loaded with the page is a
        // problem.
        if (r.fetched) {
          Report(r, PageProblem::FromWeb,
                 std::string(Trimmed(r.address).starts_with("//")
                                 ? "is fetched from another machine (from a page on disk, \"//\" "
                                   "names a network share), so a reader without that network gets "
                                   "a broken page"
                                 : "is fetched from the web, so a reader without internet gets a "
                                   "broken page") +
                     std::string(kCopyIntoBook));
        }
        return;
      case TargetKind::NetworkShare:
      case TargetKind::Absolute:
        Report(r, PageProblem::Outside,
               "points to an absolute path outside the book folder, where the reader has no such "
               "file" +
                   std::string(kCopyIntoBook));
        return;
      case TargetKind::Outside:
        Report(r, PageProblem::Outside,
               "leads out of the book folder, where the reader has no such file" +
                   std::string(kCopyIntoBook));
        return;
      case TargetKind::Local:
        break;
    }
    // Tested this late because absolute and web addresses do not depend on the base and are still
    // reported.
    if (!base.usable) return;  // reported once with the <base>
    const std::string name = Joined(target.components);
    // Exact match first, then the same name in other case, then missing, so each address ends in
    // at most one of these findings.
    if (book_.Holds(name)) return;
    if (const auto other = book_.InOtherCase(name)) {
      Report(r, PageProblem::LetterCase,
             "names \"" + name + "\", which differs only in letter case from the book's \"" +
                 *other +
                 "\": it works on Windows, but not where letter case counts (a copy "
                 "that bookpack extract writes on Linux); write the name as the file has it");
      return;
    }
    Report(r, PageProblem::Missing,
           "names \"" + name + "\", which is not a file of the book" +
               (target.endsWithSlash ? " (a folder opens no index page from disk)" : ""));
  }

 private:
  const BookNames& book_;
  std::string page_;
  std::vector<PageFinding>& out_;
  std::set<std::tuple<std::string, PageProblem>> reported_;
};

// A missing or outside script is a reference finding already; a script from the web is not
// the book's to check.
void AddScriptFindings(ScriptChecks& scripts, const BookNames& book, const std::string& pageName,
                       std::string_view page, const BaseFolder& base,
                       std::vector<PageFinding>& out) {
  // Turns a script's src into a file of the book with the same Resolve and base as the references,
  // so both checks agree on which file is meant. The index is the file's position in the names
  // given to CheckPages.
  const auto locate = [&](std::string_view src) -> std::optional<BookScript> {
    if (!base.usable) return std::nullopt;
    const Target target = Resolve(src, base);
    if (target.kind != TargetKind::Local) return std::nullopt;
    std::string name = Joined(target.components);
    const std::optional<size_t> index = book.IndexOf(name);
    if (!index) return std::nullopt;
    return BookScript{*index, std::move(name)};
  };
  for (ScriptFinding& f : scripts.CheckPage(pageName, page, locate)) {
    // Whatever is neither Syntax nor Module becomes BuiltinMissing, so a new ScriptProblem needs a
    // branch of its own here.
    const PageProblem problem = f.problem == ScriptProblem::Syntax   ? PageProblem::ScriptSyntax
                                : f.problem == ScriptProblem::Module ? PageProblem::ModuleScript
                                                                     : PageProblem::BuiltinMissing;
    out.push_back({pageName, std::move(f.script), problem, std::move(f.message), f.line, f.column});
  }
}

}  // namespace

// Without a default branch, compilers can warn when an enumerator has no case.
std::string_view ProblemName(PageProblem problem) {
  switch (problem) {
    case PageProblem::NoModeTag:
      return "no-mode-tag";
    case PageProblem::ModeTagInComment:
      return "mode-tag-in-comment";
    case PageProblem::ModeTagTooLate:
      return "mode-tag-too-late";
    case PageProblem::OldMode:
      return "old-mode";
    case PageProblem::Missing:
      return "missing";
    case PageProblem::LetterCase:
      return "letter-case";
    case PageProblem::Outside:
      return "outside";
    case PageProblem::FromWeb:
      return "from-web";
    case PageProblem::ScriptSyntax:
      return "script-syntax";
    case PageProblem::ModuleScript:
      return "module-script";
    case PageProblem::BuiltinMissing:
      return "builtin-missing";
  }
  return "unknown";
}

bool IsPage(std::string_view name) {
  const std::string extension = LowerExtension(name);
  return extension == ".htm" || extension == ".html" || extension == ".xhtml";
}

bool IsStyleSheet(std::string_view name) { return LowerExtension(name) == ".css"; }

// Reads tokens until the first live mode tag, and that tag alone decides: nothing is returned when
// it is early enough and asks for a new mode. One that stands too late is reported as late even if
// its content is old as well.
std::optional<PageFinding> CheckDocumentMode(std::string_view pageName, std::string_view raw) {
  // CheckPages passes text that is already narrowed; as its mark is gone, it comes through here as
  // a plain copy.
  const std::string page = Narrowed(raw);
  HtmlTokenizer tokenizer(page);
  HtmlToken token;
  std::optional<std::string> blocker;
  bool inComment = false;
  bool inTitle = false;  // the title's text is no text of the body
  while (tokenizer.Next(token)) {
    // Uses inTitle before the next line updates it, so only the text right after <title> is
    // skipped. Otherwise the title of an ordinary page would count as body text and make a
    // following mode tag look late.
    const bool titleText = inTitle && token.kind == HtmlToken::Kind::Text;
    inTitle = token.kind == HtmlToken::Kind::StartTag && token.name == "title";
    if (titleText) continue;
    if (token.kind == HtmlToken::Kind::Comment &&
        AsciiLowercase(token.text).find("x-ua-compatible") != std::string::npos) {
      // Only noted, since a live tag may still follow; it matters when the loop ends without one.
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
    // Keeps the first obstacle, the one the message names. In a head with a <link> before the mode
    // tag, the report says the tag comes after <link>.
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

std::vector<PageFinding> CheckPages(std::span<const std::string> names,
                                    const BookFileReader& read) {
  std::vector<PageFinding> out;
  // Made with the first page: a book of images and media needs no table of its names.
  std::optional<BookNames> book;
  // Made once, outside the loop, so the same object checks the scripts of every page.
  ScriptChecks scripts(read);
  for (size_t i = 0; i < names.size(); ++i) {
    const bool page = IsPage(names[i]);
    // Skips other files before read is called, so images and media are never loaded here.
    if (!page && !IsStyleSheet(names[i])) continue;
    if (!book) book.emplace(names);
    const std::string text = Narrowed(read(i));
    PageChecker checker(*book, names[i], out);
    if (page) {
      if (auto mode = CheckDocumentMode(names[i], text)) out.push_back(std::move(*mode));
      const PageReferences found = FindPageReferences(text);
      // Has to come before the loop over the references: a <base> applies to all of them, and its
      // own finding is then listed ahead of theirs.
      const BaseFolder base = checker.BaseFor(found.base);
      for (const Reference& r : found.references) checker.Check(r, base);
      AddScriptFindings(scripts, *book, names[i], text, base, out);
    } else {
      std::vector<Reference> references;
      AddCssReferences(text, references);
      const BaseFolder base{FolderOf(names[i]), true};
      for (const Reference& r : references) checker.Check(r, base);
    }
  }
  return out;
}

Finding AsWarning(const PageFinding& finding) {
  // A warning does not count in HasErrors. The message carries the details, since a Finding has no
  // field for the address, problem, line or column.
  return {Severity::Warning, finding.page, finding.message};
}

}  // namespace bookpack
