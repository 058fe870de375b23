// The engine resolves a page's addresses from the page's own folder (or the folder its <base>
// names) on the reader's disk, where the book lies alone in a folder of its own; these checks
// resolve them the same way against the book's file names, so a page that only works on the
// publisher's machine is found before it ships.
#include "tools/bookpack/pages/PageChecks.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "tools/bookpack/book/FindingReport.h"
#include "tools/bookpack/book/NameRules.h"
#include "tools/bookpack/pages/CssReferences.h"
#include "tools/bookpack/pages/DeadContent.h"
#include "tools/bookpack/pages/DocumentMode.h"
#include "tools/bookpack/pages/HtmlTokenizer.h"
#include "tools/bookpack/pages/LineCounter.h"
#include "tools/bookpack/pages/PageReferences.h"
#include "tools/bookpack/pages/ScriptCheck.h"

namespace bookpack {
namespace {

constexpr std::string_view kCopyIntoBook = "; copy the file into the book and refer to it there";

// Elements whose href the engine loads with the page; any other rel is a link to follow.
bool LinkIsFetched(const HtmlToken& tag) {
  const std::string* rel = tag.Attribute("rel");
  if (!rel) return false;
  const std::string lower = AsciiLowercase(*rel);
  for (std::string_view word : {"stylesheet", "icon", "preload", "prefetch", "import"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string ShownAttribute(const HtmlToken& tag, std::string_view attribute,
                           const std::string& value) {
  return "<" + tag.name + " " + std::string(attribute) + "=\"" + value + "\">";
}

void AddCssReferences(std::string_view css, std::optional<size_t> offset,
                      std::vector<Reference>& out) {
  for (CssReference& r : FindCssReferences(css)) {
    std::string shown = r.import ? "@import \"" + r.address + "\"" : "url(" + r.address + ")";
    const Impact impact = r.import ? Impact::Breaks : Impact::Degrades;
    out.push_back({std::move(r.address), std::move(shown), true, impact, offset});
  }
}

struct PageReading {
  std::vector<Reference> references;
  std::optional<Reference> base;  // the first <base href>, which the engine uses
  std::vector<Reference> frames;  // <frame src>, <iframe src>: pages shown in this one
  std::vector<DeadContentUse> deadContent;
  std::optional<std::string> zoneComment;    // the URL of a "saved from url" comment
  std::vector<CssFeatureUse> styleFeatures;  // the first use of each, in the page
  bool wholePage = false;                    // not a fragment: a doctype, <html>, <head> ...
};

// The elements that make a document a whole page rather than a fragment a script loads.
bool MarksWholePage(const HtmlToken& token) {
  if (token.kind == HtmlToken::Kind::Doctype) return true;
  if (token.kind != HtmlToken::Kind::StartTag) return false;
  for (std::string_view name : {"html", "head", "body", "frameset", "title", "meta"}) {
    if (token.name == name) return true;
  }
  return false;
}

Impact ImpactOfSource(const HtmlToken& tag) {
  return tag.name == "script" || tag.name == "frame" || tag.name == "iframe" ? Impact::Breaks
                                                                             : Impact::Degrades;
}

// The features of one style text, at their place in the page, each kept once per page.
void AddCssFeatures(std::string_view css, size_t offset, bool isAttribute,
                    std::vector<CssFeatureUse>& out) {
  for (const CssFeatureUse& use : FindCssFeatures(css)) {
    const bool seen = std::any_of(out.begin(), out.end(),
                                  [&](const CssFeatureUse& u) { return u.feature == use.feature; });
    if (!seen) out.push_back({use.feature, offset + (isAttribute ? 0 : use.offset)});
  }
}

PageReading ReadPage(std::string_view page) {
  PageReading found;
  HtmlTokenizer tokenizer(page);
  HtmlToken token;
  bool inStyle = false;
  while (tokenizer.Next(token)) {
    found.wholePage = found.wholePage || MarksWholePage(token);
    if (token.kind == HtmlToken::Kind::Text && inStyle) {
      AddCssReferences(token.text, token.offset, found.references);
      AddCssFeatures(token.text, token.offset, false, found.styleFeatures);
    }
    if (token.kind == HtmlToken::Kind::Comment && !found.zoneComment)
      found.zoneComment = ZoneOfComment(token.text);
    inStyle = token.kind == HtmlToken::Kind::StartTag && token.name == "style";
    if (token.kind != HtmlToken::Kind::StartTag) continue;
    if (auto plugin = PluginOf(token)) found.deadContent.push_back(std::move(*plugin));
    for (const HtmlAttribute& a : token.attributes) {
      if (a.name == "style") {
        AddCssReferences(a.value, token.offset, found.references);
        AddCssFeatures(a.value, token.offset, true, found.styleFeatures);
      } else if (a.name == "src" || a.name == "background" || a.name == "poster" ||
                 (a.name == "data" && token.name == "object")) {
        Reference r{a.value, ShownAttribute(token, a.name, a.value), true, ImpactOfSource(token),
                    token.offset};
        if (a.name == "src" && (token.name == "frame" || token.name == "iframe"))
          found.frames.push_back(r);
        found.references.push_back(std::move(r));
      } else if (a.name == "href") {
        Reference r{a.value, ShownAttribute(token, a.name, a.value), false, Impact::Degrades,
                    token.offset};
        if (token.name == "base") {
          r.impact = Impact::Breaks;
          if (!found.base) found.base = std::move(r);
        } else if (token.name == "a" || token.name == "area") {
          found.references.push_back(std::move(r));
        } else if (token.name == "link") {
          r.fetched = LinkIsFetched(token);
          if (r.fetched && token.Attribute("rel") &&
              AsciiLowercase(*token.Attribute("rel")).find("stylesheet") != std::string::npos) {
            r.impact = Impact::Breaks;
          }
          found.references.push_back(std::move(r));
        }
      }
    }
  }
  return found;
}

// Longer than any name Windows can extract, and a page named so is refused by the name rules:
// its references are not resolved, so that each costs at most this much, not the name's size.
constexpr size_t kLongestResolvedName = 1024;

// The reference of a style feature's finding: one per page and feature.
std::string_view FeatureName(CssFeature feature) {
  switch (feature) {
    case CssFeature::CustomProperty:
      return "var()";
    case CssFeature::Supports:
      return "@supports";
    case CssFeature::Grid:
      return "grid";
  }
  return "";
}

std::string_view FeatureInWords(CssFeature feature) {
  switch (feature) {
    case CssFeature::CustomProperty:
      return "a custom property (var(--...))";
    case CssFeature::Supports:
      return "an @supports rule";
    case CssFeature::Grid:
      return "the grid layout (display: grid, grid-template-..., grid-area)";
  }
  return "";
}

class PageChecker {
 public:
  PageChecker(const BookNames& book, std::string page, std::string_view text,
              std::vector<PageFinding>& out)
      : book_(book), page_(std::move(page)), lines_(text), out_(out) {}

  // Room for one key per reference, made at once rather than by rehashing as they come.
  void Expect(size_t references) { reported_.reserve(references); }

  // Whether a finding is kept: once per address and kind; of more than kShownOfOneKind of one
  // kind on this page the first ones are kept and the rest counted in the last one kept.
  bool Keep(const std::string& reference, PageProblem problem) {
    std::string key = reference;
    key += static_cast<char>('A' + static_cast<int>(problem));
    if (!reported_.insert(std::move(key)).second) return false;
    const auto [last, fresh] = kept_.try_emplace(problem, Kept{out_.size(), 0});
    if (++last->second.count <= kShownOfOneKind) return true;
    ++out_[last->second.index].more;
    return false;
  }

  // key: what makes the finding one of its own, if more than its reference.
  void Report(PageFinding finding, std::optional<size_t> offset, std::string_view key = {}) {
    if (!Keep(key.empty() ? finding.reference : std::string(key), finding.problem)) return;
    kept_[finding.problem].index = out_.size();
    if (offset) std::tie(finding.line, finding.column) = lines_.At(*offset);
    out_.push_back(std::move(finding));
  }

  // The message is made only for a finding that is kept: a hostile page of a million missing
  // images costs a lookup each, not a line each.
  template <typename MakeMessage>
  void Report(const Reference& r, PageProblem problem, const MakeMessage& message,
              Impact impact = Impact::Degrades) {
    if (!Keep(r.address, problem)) return;
    kept_[problem].index = out_.size();
    PageFinding finding{page_, r.address, problem, r.shown + " " + message(), impact};
    if (r.offset) std::tie(finding.line, finding.column) = lines_.At(*r.offset);
    out_.push_back(std::move(finding));
  }

  // Resolves <base>; false when it leads out of the book, and every relative address with it.
  BaseFolder BaseFor(const std::optional<Reference>& base) {
    if (page_.size() > kLongestResolvedName) return {{}, false};
    BaseFolder folder{FolderOf(page_), true};
    if (!base) return folder;
    const Target target = Resolve(base->address, folder);
    switch (target.kind) {
      case TargetKind::None:
        return folder;
      case TargetKind::Local:
        folder.components = target.components;
        if (!target.endsWithSlash && !folder.components.empty()) folder.components.pop_back();
        return folder;
      case TargetKind::Web:
        Report(
            *base, PageProblem::FromWeb,
            [&] {
              return std::string(
                  "has the page fetch every relative address from the web, so a reader without "
                  "internet gets a broken page; remove it");
            },
            Impact::Breaks);
        break;
      default:
        Report(
            *base, PageProblem::Outside,
            [&] {
              return std::string(
                  "sends every relative address of the page out of the book folder, where the "
                  "reader "
                  "has none of its files; remove it");
            },
            Impact::Breaks);
        break;
    }
    folder.usable = false;
    return folder;
  }

  void Check(const Reference& r, const BaseFolder& base, bool fragment) {
    const Target target = Resolve(r.address, base);
    const Impact impact = r.fetched ? r.impact : Impact::Degrades;
    if (!ReportAwayFromBook(r, target, impact)) CheckInBook(r, target, base, fragment, impact);
  }

  // True when the reference is done with here: it names nothing, or leads away from the book
  // (reported, unless it is only a link to follow to the web).
  bool ReportAwayFromBook(const Reference& r, const Target& target, Impact impact) {
    switch (target.kind) {
      case TargetKind::None:
        return true;
      case TargetKind::Web:
        if (r.fetched) {
          Report(
              r, PageProblem::FromWeb,
              [&] {
                return std::string(
                    std::string(
                        Trimmed(r.address).starts_with("//")
                            ? "is fetched from another machine (from a page on disk, \"//\" "
                              "names a network share), so a reader without that network gets "
                              "a broken page"
                            : "is fetched from the web, so a reader without internet gets a "
                              "broken page") +
                    std::string(kCopyIntoBook));
              },
              impact);
        }
        return true;
      case TargetKind::NetworkShare:
      case TargetKind::Absolute:
        Report(
            r, PageProblem::Outside,
            [&] {
              return std::string(
                  "points to an absolute path outside the book folder, where the reader has no "
                  "such "
                  "file" +
                  std::string(kCopyIntoBook));
            },
            impact);
        return true;
      case TargetKind::Outside:
        Report(
            r, PageProblem::Outside,
            [&] {
              return std::string("leads out of the book folder, where the reader has no such file" +
                                 std::string(kCopyIntoBook));
            },
            impact);
        return true;
      case TargetKind::Local:
        break;
    }
    return false;
  }

  // A reference to a file of the book: missing, or named in another letter case.
  void CheckInBook(const Reference& r, const Target& target, const BaseFolder& base, bool fragment,
                   Impact impact) {
    if (!base.usable) return;  // reported once with the <base>, or a name refused as too long
    const std::string name = Joined(target.components);
    if (book_.Holds(name)) return;
    // A fragment's script may rewrite what it names before it is shown: not known here.
    if (fragment) return;
    if (const auto other = book_.InOtherCase(name)) {
      Report(r, PageProblem::LetterCase, [&] {
        return std::string(
            "names \"" + name + "\", which differs only in letter case from the book's \"" +
            *other +
            "\": it works on Windows, but not where letter case counts (a copy "
            "that bookpack extract writes on Linux); write the name as the file has it");
      });
      return;
    }
    Report(
        r, PageProblem::Missing,
        [&] {
          return std::string(
              "names \"" + name + "\", which is not a file of the book" +
              (target.endsWithSlash ? " (a folder opens no index page from disk)"
               : book_.LeftOut(name)
                   ? " (it is empty, and a package cannot carry an empty file: give it its content)"
                   : ""));
        },
        impact);
  }

  // Once per page and kind, however many movies or applets it holds.
  void ReportDeadContent(const DeadContentUse& use) {
    if (!deadContent_.insert(use.kind).second) return;
    Report(PageFinding{page_, use.reference, PageProblem::Plugin,
                       use.shown + (use.reference.empty() ? "" : " of \"" + use.reference + "\"") +
                           " " + std::string(WhatTheReaderSees(use.kind))},
           use.offset);
  }

  void ReportZoneComment(const std::string& url) {
    Report(PageFinding{page_, url, PageProblem::ZoneComment,
                       "has a \"saved from url=" + url +
                           "\" comment, which moves it out of the reader's own computer into "
                           "the zone of that address: there it may not open the book's other "
                           "files (links, frames and its scripts' loads of pages without that "
                           "comment); remove the comment"},
           std::nullopt);
  }

  // The findings of the scripts the page runs, placed in their scripts already. Each fault of
  // a script is its own finding, so its place is part of its key: two inline scripts of the
  // page that fail are two findings, one script that fails on many pages is one.
  void ReportScripts(ScriptChecks& scripts, std::string_view text, const BaseFolder& base) {
    // A missing or outside script is a reference finding already; a script from the web is not
    // the book's to check.
    const auto locate = [&](std::string_view src) -> std::optional<BookScript> {
      if (!base.usable) return std::nullopt;
      const Target target = Resolve(src, base);
      if (target.kind != TargetKind::Local) return std::nullopt;
      std::string name = Joined(target.components);
      const std::optional<size_t> index = book_.IndexOf(name);
      if (!index) return std::nullopt;
      return BookScript{*index, std::move(name)};
    };
    for (ScriptFinding& f : scripts.CheckPage(page_, text, locate)) {
      const PageProblem problem = f.problem == ScriptProblem::Syntax ? PageProblem::ScriptSyntax
                                  : f.problem == ScriptProblem::Module
                                      ? PageProblem::ModuleScript
                                      : PageProblem::BuiltinMissing;
      const std::string key =
          f.script + ":" + std::to_string(f.line) + ":" + std::to_string(f.column);
      PageFinding finding{page_, std::move(f.script), problem, std::move(f.message)};
      finding.line = f.line;
      finding.column = f.column;
      Report(std::move(finding), std::nullopt, key);
    }
  }

  void ReportStyleFeature(const CssFeatureUse& use) {
    Report(PageFinding{page_, std::string(FeatureName(use.feature)), PageProblem::StyleFeature,
                       "uses " + std::string(FeatureInWords(use.feature)) +
                           ", which the engine does not know: the page looks different in the "
                           "reader's window (what the rule sets is left out)"},
           use.offset);
  }

 private:
  struct Kept {
    size_t index;  // in out_, of the last one kept
    size_t count;
  };
  const BookNames& book_;
  std::string page_;
  LineCounter lines_;
  std::vector<PageFinding>& out_;
  std::unordered_set<std::string> reported_;  // address and kind
  std::map<PageProblem, Kept> kept_;
  std::set<DeadContent> deadContent_;
};

}  // namespace

bool IsPage(std::string_view name) {
  const std::string extension = LowerExtension(name);
  return extension == ".htm" || extension == ".html" || extension == ".xhtml";
}

bool IsStyleSheet(std::string_view name) { return LowerExtension(name) == ".css"; }

std::vector<PageFinding> CheckPages(std::span<const std::string> names, const BookFileReader& read,
                                    std::span<const std::string> emptyFiles) {
  std::vector<PageFinding> out;
  // Made with the first page: a book of images and media needs no table of its names.
  std::optional<BookNames> book;
  std::unordered_set<std::string> framed;  // pages of the book shown in a frame
  ScriptChecks scripts(read);
  for (size_t i = 0; i < names.size(); ++i) {
    const bool page = IsPage(names[i]);
    if (LowerExtension(names[i]) == ".swf") {
      out.push_back({names[i], names[i], PageProblem::Plugin,
                     "is a Flash movie, which no reader's Windows has played since 2021: a page "
                     "that shows it shows an empty box or nothing; export the book as HTML "
                     "pages"});
      continue;
    }
    if (!page && !IsStyleSheet(names[i])) continue;
    if (!book) book.emplace(names, emptyFiles);
    const std::string text = Narrowed(read(i));
    PageChecker checker(*book, names[i], text, out);
    if (page) {
      const PageReading found = ReadPage(text);
      checker.Expect(found.references.size());
      if (found.wholePage) {
        if (auto mode = CheckDocumentMode(names[i], text)) out.push_back(std::move(*mode));
      }
      if (found.zoneComment) checker.ReportZoneComment(*found.zoneComment);
      for (const DeadContentUse& use : found.deadContent) checker.ReportDeadContent(use);
      const BaseFolder base = checker.BaseFor(found.base);
      for (const Reference& r : found.references) checker.Check(r, base, !found.wholePage);
      for (const Reference& f : found.frames) {
        if (!base.usable) break;
        if (const auto target = Resolve(f.address, base); target.kind == TargetKind::Local)
          framed.insert(Joined(target.components));
      }
      for (const CssFeatureUse& use : found.styleFeatures) checker.ReportStyleFeature(use);
      checker.ReportScripts(scripts, text, base);
    } else {
      std::vector<Reference> references;
      AddCssReferences(text, std::nullopt, references);
      const bool resolvable = names[i].size() <= kLongestResolvedName;
      const BaseFolder base{resolvable ? FolderOf(names[i]) : std::vector<std::string>{},
                            resolvable};
      for (const Reference& r : references) checker.Check(r, base, false);
      for (const CssFeatureUse& use : FindCssFeatures(text)) checker.ReportStyleFeature(use);
    }
  }
  // A page in a frame takes its top page's document mode: its own tag changes nothing.
  std::erase_if(out, [&](const PageFinding& f) {
    return IsModeProblem(f.problem) && framed.contains(f.page);
  });
  return out;
}

}  // namespace bookpack
