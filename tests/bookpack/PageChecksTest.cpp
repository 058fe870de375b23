// How bookpack reads pages and style sheets: the tokenizer and the CSS scanner on the
// constructs that hide or reveal a tag or an address, the document mode each page asks for,
// and the references that would break on a reader's machine.
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/bookpack/CssReferences.h"
#include "tools/bookpack/HtmlTokenizer.h"
#include "tools/bookpack/PageChecks.h"

namespace bookpack {
namespace {

// One line per token: <tag a="v">, </tag>, comment[...], text[...], doctype[...].
std::string Tokens(std::string_view page) {
  HtmlTokenizer tokenizer(page);
  // One token object serves the whole loop, so each round copies what it needs into out before the
  // next call to Next overwrites it.
  HtmlToken token;
  std::string out;
  while (tokenizer.Next(token)) {
    switch (token.kind) {
      case HtmlToken::Kind::StartTag:
        out += "<" + token.name;
        for (const HtmlAttribute& a : token.attributes)
          out += " " + a.name + "=\"" + a.value + "\"";
        // Shows the tokenizer's own flag, not the source text: "<br/ >" comes out as "<br>"
        // because the slash is not directly before the closing bracket.
        out += token.selfClosing ? "/>" : ">";
        break;
      case HtmlToken::Kind::EndTag:
        out += "</" + token.name + ">";
        break;
      case HtmlToken::Kind::Comment:
        out += "comment[" + std::string(token.text) + "]";
        break;
      case HtmlToken::Kind::Text:
        out += "text[" + std::string(token.text) + "]";
        break;
      case HtmlToken::Kind::Doctype:
        out += "doctype[" + std::string(token.text) + "]";
        break;
    }
    out += "\n";
  }
  return out;
}

// Compares the whole token stream of each snippet, so an extra, missing or differently split token
// fails as well as a wrong value.
TEST(HtmlTokenizerTest, ReadsTagsCommentsAndRawTextAsABrowserDoes) {
  struct Case {
    std::string page;
    std::string tokens;
  };
  // Script, style, title and noscript contents come out as one text token up to the matching end
  // tag: "</SCRIPT >" closes a script despite its case and space, but "</styles>" does not close a
  // style. A "<" that no letter follows is text and begins a new token, so "a < b <3 " gives
  // three, while "</ 4>" becomes a comment. Input that ends inside a comment or a quoted value
  // still yields the token with what was read so far.
  const std::vector<Case> cases = {
      {"<META HTTP-EQUIV=\"X-UA-Compatible\" Content='IE=edge'>",
       "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n"},
      {"<img src=a.png alt=\"x > y\" ismap width = 3 /><br/ >",
       "<img src=\"a.png\" alt=\"x > y\" ismap=\"\" width=\"3\"/>\n<br>\n"},
      {"<td width=3/>", "<td width=\"3/\">\n"},  // an unquoted value takes the slash
      {"<a href=\"a&amp;b.html?x=1&#38;y=2&#x26;z\" HREF=other.html>",
       "<a href=\"a&b.html?x=1&y=2&z\">\n"},  // character references; the first href wins
      {"<a href=\"&copy;&amp\">", "<a href=\"&copy;&amp\">\n"},  // unknown or unclosed: as written
      {"<!-- <script src=\"x.js\"></script> --><p>",
       "comment[ <script src=\"x.js\"></script> ]\n<p>\n"},
      {"<!--><!---><p>", "comment[]\ncomment[]\n<p>\n"},
      {"<!-- never closed <img src=a.png>", "comment[ never closed <img src=a.png>]\n"},
      {"<script>if (a<b) s = \"</div><img src=x.png>\";</SCRIPT >after",
       "<script>\ntext[if (a<b) s = \"</div><img src=x.png>\";]\n</script>\ntext[after]\n"},
      {"<style>p{}</styles></style>", "<style>\ntext[p{}</styles>]\n</style>\n"},
      {"<title>a <b> title</title>", "<title>\ntext[a <b> title]\n</title>\n"},
      {"<noscript><img src=n.png></noscript>", "<noscript>\ntext[<img src=n.png>]\n</noscript>\n"},
      {"<!DOCTYPE html><?xml version=\"1.0\"?><!x>",
       "doctype[DOCTYPE html]\ncomment[xml version=\"1.0\"?]\ncomment[x]\n"},
      {"a < b <3 </ 4>", "text[a ]\ntext[< b ]\ntext[<3 ]\ncomment[ 4]\n"},
      {"<p class=\"never closed>", "<p class=\"never closed>\">\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tokens(c.page), c.tokens) << c.page;
  }
}

TEST(CssReferencesTest, FindsUrlsAndImportsOutsideCommentsAndStrings) {
  struct Case {
    std::string css;
    std::vector<std::string> found;  // "@" marks an @import
  };
  // Names match whole and in any letter case, so URL( counts but myurl( and url-like( do not.
  // Quotes and the spaces around an address are dropped and escapes decoded: in "\41 b.png" the
  // hex 41 is "A" and the space merely ends the escape, giving "Ab.png". An escaped quote does not
  // end a string, so the url(s.png) behind it stays hidden. An unclosed url( runs to the end of
  // the text.
  const std::vector<Case> cases = {
      {"a{background:url(a.png)} b{background:URL( \"b b.png\" )} c{x:url('c.png')}",
       {"a.png", "b b.png", "c.png"}},
      {"@import \"one.css\"; @IMPORT url(two.css) screen; @import 'three.css';",
       {"@one.css", "@two.css", "@three.css"}},
      {"/* url(comment.png) @import \"c.css\"; */ p{content:\"url(string.png)\"} "
       "q{content:'a\\'url(s.png)'}",
       {}},
      {"p{background:url(esc\\ aped\\).png)} q{background:url(\\41 b.png)}",
       {"esc aped).png", "Ab.png"}},
      {"p{x:myurl(no.png); y:url-like(no.png)} @importer \"no.css\";", {}},
      {"@import /* why */ \"after-comment.css\";", {"@after-comment.css"}},
      {"p{background:url(never-closed.png", {"never-closed.png"}},
      {"@font-face{src:url(f.eot?#iefix) format('eot'), url(\"//fonts.example/f.woff\")}",
       {"f.eot?#iefix", "//fonts.example/f.woff"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    // References are expected in source order, and the "@" also checks that an @import is told
    // apart from a plain url(), even when it is written as @IMPORT url(two.css).
    for (const CssReference& r : FindCssReferences(c.css))
      found.push_back((r.import ? "@" : "") + r.address);
    EXPECT_EQ(found, c.found) << c.css;
  }
}

// Widens each character with a zero byte, so it is right only for ASCII: "A" becomes 41 00 in
// little-endian order and 00 41 in big-endian. The caller passes the byte order mark that agrees
// with bigEndian.
std::string Utf16(std::string_view mark, std::string_view ascii, bool bigEndian) {
  std::string out(mark);
  for (char c : ascii) {
    // The braces build a string of exactly two characters; a string literal holding the zero byte
    // would be cut off at it.
    out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

TEST(DocumentModeTest, TheTagMustStandFirstInTheHeadAndAskForTheNewestMode) {
  const std::string tag = "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">";
  struct Case {
    std::string page;
    // Empty when the page is fine and no finding is expected.
    std::optional<PageProblem> problem;
    std::string saying;  // in the message
  };
  // Doctype, html, head, comments, title and other meta tags may precede the mode tag; script,
  // link, style, base, text or the end of the head make it too late. IE=9 is the lowest mode
  // accepted and IE=8 is refused, yet "IE=8; IE=9" passes because one good value is enough. A tag
  // inside a comment has its own problem kind, but a commented copy does no harm when a real tag
  // follows. A tag written by a script counts as no tag, since script contents are only text.
  const std::vector<Case> cases = {
      {tag, {}, ""},
      {"<!DOCTYPE html>\n<html>\n<head>\n<!-- the mode -->\n<meta "
       "charset=\"utf-8\">\n<title>t</title>\n" +
           tag + "\n<script src=\"a.js\"></script>",
       {},
       ""},
      {"<META HTTP-EQUIV=\" x-ua-compatible \" CONTENT=\"ie=EDGE\">", {}, ""},
      {"<meta http-equiv=X-UA-Compatible content=IE=9>", {}, ""},
      {"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=11\">", {}, ""},
      {"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=8; IE=9\">", {}, ""},
      {"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge,chrome=1\">", {}, ""},
      {"<!-- " + tag + " -->" + tag, {}, ""},
      {"\xEF\xBB\xBF" + tag, {}, ""},  // a UTF-8 byte order mark is no text
      {Utf16("\xFF\xFE", "<head><title>t</title>" + tag, false), {}, ""},
      {Utf16("\xFE\xFF", tag, true), {}, ""},
      {Utf16("\xFF\xFE", "<script></script>" + tag, false), PageProblem::ModeTagTooLate, ""},
      {"<html><head><title>old</title></head><body></body></html>", PageProblem::NoModeTag,
       "has no X-UA-Compatible meta tag, so the embedded browser shows it in an old document mode; "
       "add this line to its <head>: " +
           tag},
      {"", PageProblem::NoModeTag, "has no X-UA-Compatible meta tag"},
      {"<head><script>document.write('" + tag + "');</script></head>", PageProblem::NoModeTag, ""},
      {"<head><!-- " + tag + " --></head>", PageProblem::ModeTagInComment, "only inside a comment"},
      {"<head><!--[if IE]>" + tag + "<![endif]--></head>", PageProblem::ModeTagInComment, ""},
      {"<head><script src=\"a.js\"></script>" + tag, PageProblem::ModeTagTooLate, "after <script>"},
      {"<head><link rel=\"stylesheet\" href=\"a.css\">" + tag, PageProblem::ModeTagTooLate,
       "after <link>"},
      {"<head><style>p{}</style>" + tag, PageProblem::ModeTagTooLate, "after <style>"},
      {"<head><base href=\"x/\">" + tag, PageProblem::ModeTagTooLate, "after <base>"},
      {"<head></head>" + tag, PageProblem::ModeTagTooLate, "after </head>"},
      {"Hello" + tag, PageProblem::ModeTagTooLate, "after the page's text"},
      {"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7\">", PageProblem::OldMode,
       "asks for an old document mode (content=\"IE=EmulateIE7\")"},
      {"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=8\">", PageProblem::OldMode, ""},
      {"<meta http-equiv=\"X-UA-Compatible\" content=\"chrome=10\">", PageProblem::OldMode, ""},
      {"<meta http-equiv=\"X-UA-Compatible\">", PageProblem::OldMode, "(content=\"\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const std::optional<PageFinding> finding = CheckDocumentMode("pages\\p.html", c.page);
    // An assertion that stops the test, because the lines below dereference both the finding and
    // the expected problem.
    ASSERT_EQ(finding.has_value(), c.problem.has_value()) << (finding ? finding->message : "");
    if (!finding) continue;
    EXPECT_EQ(finding->problem, *c.problem) << finding->message;
    EXPECT_EQ(finding->page, "pages\\p.html");
    // The finding concerns the page as a whole, so it carries no address.
    EXPECT_EQ(finding->reference, "");
    // An empty saying is found in any string, so cases without one pass here.
    EXPECT_NE(finding->message.find(c.saying), std::string::npos) << finding->message;
    EXPECT_NE(finding->message.find(tag), std::string::npos) << "names the tag to add";
  }
}

// The files of the book the reference cases are checked against.
const std::vector<std::string> kBook = {
    "images\\cat.png",     "index.html",      "pages\\a&b.html", "pages\\chapter1.html",
    "pages\\my page.html", "style\\book.css", "style\\print.css"};

// Runs CheckPages over kBook with some files replaced or added, and returns each finding as "page
// problem reference". A name already in kBook gets the new text and any other name is appended;
// the comparison is exact, letter case included. The full findings go to the optional pointer for
// tests that also look at messages.
std::vector<std::string> Checked(const std::vector<std::pair<std::string, std::string>>& files,
                                 std::vector<PageFinding>* findings = nullptr) {
  std::vector<std::string> names = kBook;
  // Files that a case does not mention hold just "x", which refers to nothing, so the findings
  // come from the case's own text.
  std::vector<std::string> texts(names.size(), "x");
  for (const auto& [name, text] : files) {
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end()) {
      names.push_back(name);
      texts.push_back(text);
    } else {
      texts[static_cast<size_t>(at - names.begin())] = text;
    }
  }
  // Put in front of every page so that document mode findings do not mix with the reference
  // findings under test. Style sheets go through unchanged.
  const std::string mode = "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">";
  std::vector<std::string> out;
  // CheckPages asks for a text by its index in names, so names and texts must stay the same length
  // and in the same order.
  std::vector<PageFinding> all =
      CheckPages(names, [&](size_t i) { return IsPage(names[i]) ? mode + texts[i] : texts[i]; });
  for (const PageFinding& f : all) {
    EXPECT_EQ(f.message.find('\n'), std::string::npos) << "one line: " << f.message;
    // The "+N" stands for further findings of the same kind that were counted but not listed: four
    // absolute paths on one page give three lines, the last ending in "+1".
    out.push_back(f.page + " " + std::string(ProblemName(f.problem)) + " " + f.reference +
                  (f.more > 0 ? " +" + std::to_string(f.more) : ""));
  }
  // Moved only now, after the loop has read the findings for the returned lines.
  if (findings) *findings = std::move(all);
  return out;
}

// Each case checks one page or style sheet against kBook and compares the full list of findings,
// so a false alarm fails it just as a missed reference does.
TEST(ReferenceTest, EveryLocalReferenceResolvesFromItsOwnFolderAndNothingLoadsFromTheWeb) {
  struct Case {
    std::string label;
    std::string name;  // the page or style sheet
    std::string text;
    std::vector<std::string> findings;  // "page problem reference"
    std::string saying = "";            // in the first finding's message
  };
  const std::vector<Case> cases = {
      {"resolving from the page's folder",
       "pages\\p.html",
       "<img src=\"../images/cat.png\"><a href=chapter1.html#part2>2</a><a "
       "href='chapter1.html?x=1'>"
       "<a href=\"my%20page.html\">3</a><a href=\"a&amp;b.html\">4</a><a href=\"./../index.html\">",
       {}},
      {"missing",
       "pages\\p.html",
       "<img src=\"images/cat.png\">",
       {"pages\\p.html missing images/cat.png"},
       "<img src=\"images/cat.png\"> names \"pages\\images\\cat.png\", which is not a file of the "
       "book"},
      {"missing link a reader clicks",
       "index.html",
       "<a href=\"pages/chapter9.html\">",
       {"index.html missing pages/chapter9.html"}},
      {"missing frame",
       "index.html",
       "<frameset><frame src=\"toc.html\"></frameset>",
       {"index.html missing toc.html"}},
      {"a folder",
       "index.html",
       "<a href=\"pages/\">",
       {"index.html missing pages/"},
       "a folder opens no index page"},
      {"outside the book",
       "pages\\p.html",
       "<script src=\"../../lib/turn.js\"></script>",
       {"pages\\p.html outside ../../lib/turn.js"},
       "leads out of the book folder"},
      {"absolute paths",
       "index.html",
       "<img src=\"/images/cat.png\"><img src=\"C:\\book\\cat.png\"><img "
       "src=\"file:///C:/cat.png\">"
       "<img src=\"\\\\server\\share\\cat.png\">",
       // of more than three of a kind on one page, three and a count
       {"index.html outside /images/cat.png", "index.html outside C:\\book\\cat.png",
        "index.html outside file:///C:/cat.png +1"},
       "points to an absolute path outside the book folder"},
      {"letter case only",
       "pages\\p.html",
       "<img src=\"../Images/Cat.PNG\">",
       {"pages\\p.html letter-case ../Images/Cat.PNG"},
       "names \"Images\\Cat.PNG\", which differs only in letter case from the book's "
       "\"images\\cat.png\": "
       "it works on Windows, but not where letter case counts (a copy that bookpack extract writes "
       "on Linux)"},
      {"web script",
       "index.html",
       "<script src=\"http://code.example/jquery.js\"></script>",
       {"index.html from-web http://code.example/jquery.js"},
       "<script src=\"http://code.example/jquery.js\"> is fetched from the web, so a reader "
       "without internet"},
      {"web style sheet and a web page linked for readers",
       "index.html",
       "<link rel=\"stylesheet\" href=\"https://cdn.example/x.css\"><link rel=canonical "
       "href=\"https://x.example/\">"
       "<a href=\"https://example.org/\">site</a><area href=\"http://example.org/map\">",
       {"index.html from-web https://cdn.example/x.css"}},
      {"web frame and protocol-relative script",
       "index.html",
       "<iframe src=\"https://video.example/v\"></iframe><script "
       "src=\"//cdn.example/a.js\"></script>",
       {"index.html from-web https://video.example/v", "index.html from-web //cdn.example/a.js"}},
      {"web image in a style sheet",
       "style\\book.css",
       "body { background: url(http://img.example/bg.png) } @font-face { src: "
       "url(../images/cat.png) }",
       {"style\\book.css from-web http://img.example/bg.png"},
       "url(http://img.example/bg.png) is fetched from the web"},
      {"style sheet resolves from its own folder",
       "style\\book.css",
       "@import \"print.css\"; @import url(../style/missing.css); p { background: url('cat.png') }",
       {"style\\book.css missing ../style/missing.css", "style\\book.css missing cat.png"}},
      {"style element and style attribute",
       "pages\\p.html",
       "<style>p { background: url(../images/dog.png) }</style><div style=\"background: "
       "url(&quot;../images/cat.png&quot;)\">",
       {"pages\\p.html missing ../images/dog.png"}},
      {"addresses that name no file",
       "index.html",
       "<a href=\"#top\"><a href=\"javascript:turn(1)\"><a href=\"mailto:a@b.example\"><img "
       "src=\"data:image/png;base64,AA==\">"
       "<a href=\"\"><img src=\"  \"><a href=\"about:blank\">",
       {}},
      {"in a comment or a script's text",
       "index.html",
       "<!-- <script src=\"http://old.example/a.js\"></script> -->"
       "<script>var s = '<img src=\"missing.png\">'; if (a<b) {}</script>",
       {}},
      {"a base folder inside the book",
       "pages\\p.html",
       "<base href=\"../images/\"><img src=\"cat.png\"><img src=\"dog.png\">",
       {"pages\\p.html missing dog.png"},
       "names \"images\\dog.png\""},
      {"a base naming a page takes its folder",
       "index.html",
       "<base href=\"pages/chapter1.html\"><a href=\"my page.html\"><a href=\"gone.html\">",
       {"index.html missing gone.html"}},
      {"a base on the web",
       "index.html",
       "<base href=\"http://books.example/\"><img src=\"images/cat.png\"><script "
       "src=\"a.js\"></script>",
       {"index.html from-web http://books.example/"},
       "has the page fetch every relative address from the web"},
      {"a base out of the book",
       "pages\\p.html",
       "<base href=\"../../\"><img src=\"cat.png\">",
       {"pages\\p.html outside ../../"},
       "sends every relative address of the page out of the book folder"},
      {"one finding for a repeated reference",
       "index.html",
       "<img src=\"gone.png\"><img src=\"gone.png\"><a href=\"gone.png\">",
       {"index.html missing gone.png"}},
  };
  // In the base cases, a base inside the book replaces the page's folder: "pages/chapter1.html"
  // loses its last part, so "my page.html" is found in pages. A base on the web or outside the
  // book gives a single finding for the base itself, and the relative addresses that depend on it
  // are not reported one by one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<PageFinding> findings;
    EXPECT_EQ(Checked({{c.name, c.text}}, &findings), c.findings);
    // The comparison above does not stop the test when it fails, so the list may be empty here
    // although a message was expected; reading its first element would then be undefined.
    if (!c.saying.empty() && !findings.empty()) {
      EXPECT_NE(findings[0].message.find(c.saying), std::string::npos) << findings[0].message;
    }
  }
}

TEST(ReferenceTest, ReadsPagesAndStyleSheetsOnlyEachOnce) {
  // Only the last extension decides, in any letter case: "a.HTM" and "h.Html" are pages and
  // "i.CSS" is a style sheet, but "f.html.bak" is neither.
  const std::vector<std::string> names = {"a.HTM",      "b.xhtml", "c.css",  "d.js", "e.png",
                                          "f.html.bak", "g.txt",   "h.Html", "i.CSS"};
  std::vector<int> reads(names.size(), 0);
  // Counting per index shows both kinds of mistake: a 0 where a page or style sheet was skipped,
  // and a 2 where a file was read twice.
  const std::vector<PageFinding> findings = CheckPages(names, [&](size_t i) {
    ++reads[i];
    // Every file gets the same text without a mode tag, so each page must yield exactly one
    // finding and the two style sheets none.
    return std::string("<html><p>");
  });
  EXPECT_EQ(reads, (std::vector<int>{1, 1, 1, 0, 0, 0, 0, 1, 1}));
  std::vector<std::string> pages;
  for (const PageFinding& f : findings) pages.push_back(f.page);
  // Findings follow the order of names, and a page appearing twice would fail the comparison too.
  EXPECT_EQ(pages, (std::vector<std::string>{"a.HTM", "b.xhtml", "h.Html"}));  // no mode tag
}

}  // namespace
}  // namespace bookpack
