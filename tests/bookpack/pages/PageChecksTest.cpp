// How bookpack reads pages and style sheets: the tokenizer and the CSS scanner on the
// constructs that hide or reveal a tag or an address, the document mode each page asks for,
// and the references that would break on a reader's machine.
#include "tools/bookpack/pages/PageChecks.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tools/bookpack/book/FindingReport.h"
#include "tools/bookpack/book/NameRules.h"
#include "tools/bookpack/pages/CssReferences.h"
#include "tools/bookpack/pages/DocumentMode.h"
#include "tools/bookpack/pages/HtmlTokenizer.h"

namespace bookpack {
namespace {

// One line per token: <tag a="v">, </tag>, comment[...], text[...], doctype[...].
std::string Tokens(std::string_view page) {
  // The dump is written for exact comparison: every token ends up in it, in page order, so a case
  // fails on a missing, extra, split or merged token as well as on a wrong one.
  HtmlTokenizer tokenizer(page);
  // One token object is filled again by each call to Next, so everything needed from it is copied
  // into the output before the next turn of the loop.
  HtmlToken token;
  std::string out;
  while (tokenizer.Next(token)) {
    // There is no default branch: a kind without a case here would add nothing but an empty line
    // to the dump. A new token kind needs its own branch.
    switch (token.kind) {
      case HtmlToken::Kind::StartTag:
        out += "<" + token.name;
        // Attributes keep the order of the page and print with double quotes whatever the page
        // used. An attribute without a value prints as an empty one, so ismap becomes ismap="".
        // Values are not escaped in the dump, so a quote inside a value would look like its end.
        for (const HtmlAttribute& a : token.attributes)
          out += " " + a.name + "=\"" + a.value + "\"";
        // The slash counts when it stands directly before the closing bracket: "width = 3 />"
        // prints "/>", while "<br/ >" prints a plain "<br>".
        out += token.selfClosing ? "/>" : ">";
        break;
      case HtmlToken::Kind::EndTag:
        out += "</" + token.name + ">";
        break;
      case HtmlToken::Kind::Comment:
        // The text is what stands between the delimiters. For "<?xml version="1.0"?>" the closing
        // question mark still belongs to it, because the bracket alone ends such a token.
        out += "comment[" + std::string(token.text) + "]";
        break;
      case HtmlToken::Kind::Text:
        out += "text[" + std::string(token.text) + "]";
        break;
      case HtmlToken::Kind::Doctype:
        // The word DOCTYPE itself is part of the token's text, in the page's own letter case.
        out += "doctype[" + std::string(token.text) + "]";
        break;
    }
    // The line break makes token boundaries visible. Without it, the two text tokens of "a < b"
    // would be harder to tell from one token in a failed comparison.
    out += "\n";
  }
  return out;
}

// Script, style, title and noscript hold raw text: everything up to their own end tag is one text
// token, so an img inside them is no tag. The end tag matches by whole name in any letter case:
// "</SCRIPT >" closes a script, but "</styles>" does not close a style element.
TEST(HtmlTokenizerTest, ReadsTagsCommentsAndRawTextAsABrowserDoes) {
  struct Case {
    std::string page;
    std::string tokens;
  };
  // Edge cases worth tracing: "<!-->" and "<!--->" are complete, empty comments, while an unclosed
  // comment or quoted value runs to the end of the page. In "a < b <3 </ 4>" the first two
  // brackets are followed by a space and a digit, so they start no tag and stay text, though each
  // begins a new text token; "</ " turns the rest up to the bracket into a comment.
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
  // The cases carry no label, so the page itself is printed when one fails. EXPECT lets the
  // remaining cases run.
  for (const Case& c : cases) {
    EXPECT_EQ(Tokens(c.page), c.tokens) << c.page;
  }
}

// The scanner has to know comments and strings to skip addresses inside them, and still read the
// quoted address of a url() or an @import. Order matters in the expected lists: references come
// out as they stand in the sheet.
TEST(CssReferencesTest, FindsUrlsAndImportsOutsideCommentsAndStrings) {
  struct Case {
    std::string css;
    std::vector<std::string> found;  // "@" marks an @import
  };
  // Escapes are resolved in the address. In "\41 b.png" the hex digits 41 give "A" and the one
  // space after them ends the escape and disappears, leaving "Ab.png"; an escaped space or bracket
  // stays as a plain character. In 'a\'url(s.png)' the escaped quote keeps the string open, so
  // nothing is found. Names must match whole: myurl(, url-like( and @importer are other words. An
  // unclosed url( still yields what follows it.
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
    // The "@" put before an import's address lets one string compare both the kind and the
    // address.
    for (const CssReference& r : FindCssReferences(c.css))
      found.push_back((r.import ? "@" : "") + r.address);
    EXPECT_EQ(found, c.found) << c.css;
  }
}

// Builds the bytes of a UTF-16 page from ASCII text. The mark is copied as it is, then each
// character becomes two bytes: "a" is 61 00 in little-endian order and 00 61 in big-endian order.
// Text beyond ASCII would need a real conversion, since the second byte is always zero here.
std::string Utf16(std::string_view mark, std::string_view ascii, bool bigEndian) {
  std::string out(mark);
  for (char c : ascii) {
    // The braces matter: they build a string of exactly these two characters. With round brackets
    // the same arguments would mean a count and a fill character, so '\0' and c would give an
    // empty string.
    out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

// Whether the tag counts depends on what precedes it. A doctype, html, head, comments, another
// meta or a title may come first; a script, link, style, base, the end of the head or plain text
// makes it too late.
TEST(DocumentModeTest, TheTagMustStandFirstInTheHeadAndAskForTheNewestMode) {
  // This string plays two parts: the input of many cases, and the line that every finding's
  // message must offer to the user. A changed suggestion in the checker has to be changed here
  // too.
  const std::string tag = "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">";
  struct Case {
    std::string page;
    // No value means that the page passes without a finding.
    std::optional<PageProblem> problem;
    // An empty string is found at position 0 of every message, so a case that leaves this empty
    // checks the problem but not its special wording.
    std::string saying;  // in the message
  };
  // Letter case and blanks around the http-equiv value do not count. A content passes when one of
  // its entries asks for IE=9, IE=11 or edge, so "IE=8; IE=9" passes, while IE=8 alone,
  // IE=EmulateIE7, a lone chrome=10 or no content is an old mode. A tag in a script's string
  // counts as no tag at all, but one in a comment gets a problem of its own, unless a real tag
  // follows.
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
    // Several checks follow for one case, and this adds the page to the output of each that fails.
    SCOPED_TRACE(c.page);
    const std::optional<PageFinding> finding = CheckDocumentMode("pages\\p.html", c.page);
    // ASSERT ends the test here on a mismatch, because the lines below read the expected problem,
    // which would be empty when an unexpected finding turns up.
    ASSERT_EQ(finding.has_value(), c.problem.has_value()) << (finding ? finding->message : "");
    // After the check above, no finding also means that none was expected, so the case is done.
    if (!finding) continue;
    EXPECT_EQ(finding->problem, *c.problem) << finding->message;
    EXPECT_EQ(finding->page, "pages\\p.html");
    // The mode concerns the page as a whole, so the finding names no address.
    EXPECT_EQ(finding->reference, "");
    EXPECT_NE(finding->message.find(c.saying), std::string::npos) << finding->message;
    EXPECT_NE(finding->message.find(tag), std::string::npos) << "names the tag to add";
  }
}

// The files of the book the reference cases are checked against.
const std::vector<std::string> kBook = {
    "images\\cat.png",     "index.html",      "pages\\a&b.html", "pages\\chapter1.html",
    "pages\\my page.html", "style\\book.css", "style\\print.css"};

// Checks the book above with some files replaced or added and returns one line per finding: page,
// problem, reference, then " +n" when n more of the kind were left out. The findings themselves go
// to the second argument, if given, for tests that look at messages.
std::vector<std::string> Checked(const std::vector<std::pair<std::string, std::string>>& files,
                                 std::vector<PageFinding>* findings = nullptr) {
  // A fresh copy for each call, so that the files of one case do not leak into the next.
  std::vector<std::string> names = kBook;
  // Names and texts run in parallel: the text of a file has the same index as its name. The filler
  // "x" refers to nothing, so files that a case does not mention add no findings.
  std::vector<std::string> texts(names.size(), "x");
  for (const auto& [name, text] : files) {
    // The iterator is used only where nothing is appended, since push_back may move the names
    // elsewhere and leave it dangling.
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end()) {
      names.push_back(name);
      texts.push_back(text);
    } else {
      texts[static_cast<size_t>(at - names.begin())] = text;
    }
  }
  // Put before the text of each page, but not of style sheets, so that the mode check stays quiet
  // and the lists hold reference findings alone.
  const std::string mode = "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">";
  std::vector<std::string> out;
  std::vector<PageFinding> all =
      CheckPages(names, [&](size_t i) { return IsPage(names[i]) ? mode + texts[i] : texts[i]; });
  for (const PageFinding& f : all) {
    // Checked for every finding of every case that goes through this helper: a message must fit on
    // one line of a report.
    EXPECT_EQ(f.message.find('\n'), std::string::npos) << "one line: " << f.message;
    out.push_back(f.page + " " + std::string(ProblemName(f.problem)) + " " + f.reference +
                  (f.more > 0 ? " +" + std::to_string(f.more) : ""));
  }
  // The move has to come after the loop, which still reads the findings; the returned lines are
  // copies and are not affected.
  if (findings) *findings = std::move(all);
  return out;
}

// An address loses its fragment and query and has its percent codes and character references
// decoded, is joined to the folder of its page or to the page's base, and is then looked up among
// the book's names. From pages\p.html, "../images/cat.png" becomes images\cat.png, which exists,
// while "images/cat.png" becomes pages\images\cat.png, which does not.
TEST(ReferenceTest, EveryLocalReferenceResolvesFromItsOwnFolderAndNothingLoadsFromTheWeb) {
  struct Case {
    std::string label;
    std::string name;  // the page or style sheet
    std::string text;
    std::vector<std::string> findings;  // "page problem reference"
    // Has a default so that cases interested in the findings alone can leave it out.
    std::string saying = "";            // in the first finding's message
  };
  // Web addresses count when the page itself loads them; links a reader clicks and rel=canonical
  // give no finding. A base changes where all relative addresses lead: "../images/" on
  // pages\p.html turns "dog.png" into images\dog.png, and "pages/chapter1.html" counts as its
  // folder. A base on the web or out of the book is reported once, in place of the addresses under
  // it. The same address repeated on one page is one finding without a count, unlike the four
  // different absolute paths, which give three and "+1".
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<PageFinding> findings;
    EXPECT_EQ(Checked({{c.name, c.text}}, &findings), c.findings);
    // A case that wrongly has no findings has already failed above; the test for empty keeps the
    // access to the first one valid.
    if (!c.saying.empty() && !findings.empty()) {
      EXPECT_NE(findings[0].message.find(c.saying), std::string::npos) << findings[0].message;
    }
  }
}

// Reading a file can be costly, so the reader must be called for pages and style sheets alone and
// once for each, even though the checks look at a page for several reasons.
TEST(ReferenceTest, ReadsPagesAndStyleSheetsOnlyEachOnce) {
  // The last extension decides, in any letter case: "a.HTM" and "i.CSS" are read, "f.html.bak" is
  // not.
  const std::vector<std::string> names = {"a.HTM",      "b.xhtml", "c.css",  "d.js", "e.png",
                                          "f.html.bak", "g.txt",   "h.Html", "i.CSS"};
  // One counter per name, raised by the reader, so both a skipped file and a second read show up.
  std::vector<int> reads(names.size(), 0);
  const std::vector<PageFinding> findings = CheckPages(names, [&](size_t i) {
    ++reads[i];
    return std::string("<html><p>");
  });
  // The ones stand for a.HTM, b.xhtml, c.css, h.Html and i.CSS.
  EXPECT_EQ(reads, (std::vector<int>{1, 1, 1, 0, 0, 0, 0, 1, 1}));
  std::vector<std::string> pages;
  // The two style sheets get the same text as the pages but do not appear here, since the mode is
  // asked of pages alone.
  for (const PageFinding& f : findings) pages.push_back(f.page);
  EXPECT_EQ(pages, (std::vector<std::string>{"a.HTM", "b.xhtml", "h.Html"}));  // no mode tag
}

// Two uses of one feature in a sheet give one entry, however they are written: var(--ink) and VAR(
// --ink) together count once.
TEST(CssFeaturesTest, FindsWhatTheEngineReadsOtherwiseOncePerKind) {
  struct Case {
    std::string css;
    std::vector<CssFeature> found;
  };
  // A feature is told by its place, not by the word: "grid" as a class, an id or part of a file
  // name is none, var( without the two dashes is none, and @supportsx is another word. The
  // engine's own -ms-grid forms are left alone, and comments and strings are skipped.
  const std::vector<Case> cases = {
      {":root{--ink:#333} p{color:var(--ink)} q{color:VAR( --ink)}", {CssFeature::CustomProperty}},
      {"@supports (display:flex){p{x:y}} @SUPPORTS not (a:b){}", {CssFeature::Supports}},
      {".page{display:grid;grid-template-columns:1fr 1fr} .x{grid-area:a}", {CssFeature::Grid}},
      {"p{display: inline-grid}", {CssFeature::Grid}},
      {"p{color:var(--a)} @supports (x:y){} q{grid-row:1}",
       {CssFeature::CustomProperty, CssFeature::Supports, CssFeature::Grid}},
      // what the engine knows, and what only looks like it
      {".grid{display:-ms-grid;-ms-grid-columns:1fr} #grid{} .gridlines{}", {}},
      {"p{color:var(a)} /* var(--x) @supports display:grid */ q{content:\"var(--y)\"}", {}},
      {"p{background:url(grid.png)} @supportsx{}", {}},
  };
  for (const Case& c : cases) {
    std::vector<CssFeature> found;
    for (const CssFeatureUse& use : FindCssFeatures(c.css)) found.push_back(use.feature);
    EXPECT_EQ(found, c.found) << c.css;
  }
  // The offset counts from the start of the sheet: "p{}" and the line break take 4 characters,
  // "q{color:" takes 8 more, so "var(" begins at 12.
  const std::vector<CssFeatureUse> at = FindCssFeatures("p{}\nq{color:var(--x)}");
  // Stops the test before the first entry is read, should the list be empty.
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(at[0].offset, 12u);  // where "var(" begins
}

// One line per finding: "page problem severity reference @line".
std::vector<std::string> Judged(const std::vector<std::string>& names,
                                const std::vector<std::string>& texts) {
  // Unlike Checked, this adds no mode tag: a test that wants no mode finding puts kMode before its
  // page. Both lists must have the same length, as the index of a name picks its text.
  std::vector<std::string> out;
  for (const PageFinding& f : CheckPages(names, [&](size_t i) { return texts[i]; })) {
    // An empty reference still leaves its blanks, hence the double space in "plugin breaks  @2"
    // and the trailing one in "no-mode-tag degrades ". Findings without a line, such as those on
    // the mode, print no "@" part.
    out.push_back(f.page + " " + std::string(ProblemName(f.problem)) + " " +
                  std::string(ImpactName(f.impact)) + " " + f.reference +
                  (f.line > 0 ? " @" + std::to_string(f.line) : ""));
  }
  return out;
}

const std::string kMode = "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n";

// The same problem weighs differently by what asks for the file. Scripts, style sheets, @imports,
// frames and a base on the web break the page; images, fonts, icons, links and a mere difference
// in letter case degrade it.
TEST(PageSeverityTest, WhatAPageCannotWorkWithoutBreaksItTheRestDegrades) {
  struct Case {
    std::string label;
    std::string page;  // index.html, beside style\book.css and images\cat.png
    std::vector<std::string> findings;
  };
  const std::vector<Case> cases = {
      {"missing script, style sheet and frame break",
       "<script src=\"gone.js\"></script><link rel=stylesheet href=\"gone.css\">"
       "<iframe src=\"gone.html\"></iframe>",
       {"index.html missing breaks gone.js @2", "index.html missing breaks gone.css @2",
        "index.html missing breaks gone.html @2"}},
      {"missing image, link and icon degrade",
       "<img src=\"gone.png\"><a href=\"gone.html\">x</a><link rel=icon href=\"gone.ico\">",
       {"index.html missing degrades gone.png @2", "index.html missing degrades gone.html @2",
        "index.html missing degrades gone.ico @2"}},
      {"a script or style sheet from the web breaks, an image or a font degrades",
       "<script src=\"https://cdn.example/j.js\"></script><link rel=\"stylesheet\" "
       "href=\"https://cdn.example/s.css\"><img src=\"http://img.example/a.png\">",
       {"index.html from-web breaks https://cdn.example/j.js @2",
        "index.html from-web breaks https://cdn.example/s.css @2",
        "index.html from-web degrades http://img.example/a.png @2"}},
      {"a web font degrades",
       "<style>@font-face{src:url(https://fonts.example/f.woff)}</style>",
       {"index.html from-web degrades https://fonts.example/f.woff @2"}},
      {"a script outside the book breaks, a letter-case difference degrades",
       "<script src=\"../lib/a.js\"></script><img src=\"Images/cat.png\">",
       {"index.html outside breaks ../lib/a.js @2",
        "index.html letter-case degrades Images/cat.png @2"}},
      {"an @import breaks, a style sheet's image degrades",
       "<style>@import \"gone.css\";\np{background:url(gone.png)}</style>",
       {"index.html missing breaks gone.css @2", "index.html missing degrades gone.png @2"}},
      {"a base on the web breaks",
       "<base href=\"http://b.example/\">",
       {"index.html from-web breaks http://b.example/ @2"}},
  };
  // The order must match the three texts passed below: the image, the page under test, the style
  // sheet.
  const std::vector<std::string> names = {"images\\cat.png", "index.html", "style\\book.css"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Judged(names, {"", kMode + c.page, "p{}"}), c.findings) << c.page;
  }
  // The old document mode degrades.
  EXPECT_EQ(Judged({"index.html"}, {"<html>"}),
            (std::vector<std::string>{"index.html no-mode-tag degrades "}));
}

// Plugin findings are counted by kind: two Flash movies on a page give one, Flash and an applet
// give two. They come on top of the reference checks, so a movie that is not in the book is also
// reported as missing.
TEST(DeadContentTest, PluginsVbscriptAndZoneCommentsAreNamedOncePerPage) {
  struct Case {
    std::string label;
    std::string page;
    std::vector<std::string> findings;
    std::string saying = "";  // in the first finding's message
  };
  // Flash is known by any one of three signs: a .swf address, with or without a query, the type,
  // or the class id. The two missing entries of the first case differ by "?page=2", so they are
  // not merged. A movie named in a param gives no reference, so that finding has an empty one. For
  // zone comments, about:internet and web addresses count and a file: address does not. Style
  // features carry their own line within the element: the grid stands after a line break, hence
  // "@3".
  const std::vector<Case> cases = {
      {"Flash by file, twice on one page",
       "<object data=\"book.swf\"></object><embed src=\"book.swf?page=2\">",
       // (and the movie, not in the book, is missing)
       {"index.html plugin breaks book.swf @2", "index.html missing degrades book.swf @2",
        "index.html missing degrades book.swf?page=2 @2"},
       "plays a Flash movie, which no reader's Windows has played since 2021: the reader sees an "
       "empty box"},
      {"Flash by type",
       "<embed type=\"application/x-shockwave-flash\" src=\"pages.dat\">",
       {"index.html plugin breaks pages.dat @2", "index.html missing degrades pages.dat @2"}},
      {"Flash by class id, with its movie parameter",
       "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\"><param name=movie "
       "value=\"book.swf\"></object>",
       {"index.html plugin breaks  @2"}},
      {"Java applet",
       "<applet code=\"Book.class\"></applet>",
       {"index.html plugin breaks  @2"},
       "runs a Java applet"},
      {"Java applet as an object",
       "<object type=\"application/x-java-applet\"></object>",
       {"index.html plugin breaks  @2"}},
      {"Flash and an applet on one page",
       "<applet code=\"A.class\"></applet><object data=\"m.swf\"></object><applet></applet>",
       {"index.html plugin breaks  @2", "index.html plugin breaks m.swf @2",
        "index.html missing degrades m.swf @2"}},
      {"VBScript by type and by language",
       "<script type=\"text/vbscript\">MsgBox 1</script><script language=VBScript></script>",
       {"index.html plugin breaks  @2"},
       "is VBScript"},
      {"a JavaScript language attribute", "<script language=\"JavaScript\"></script>", {}},
      {"a zone comment",
       "<!-- saved from url=(0014)about:internet -->",
       {"index.html zone-comment degrades about:internet"},
       "moves it out of the reader's own computer"},
      {"a zone comment of a web address",
       "<!-- saved from url=(0026)http://books.example/a.htm -->",
       {"index.html zone-comment degrades http://books.example/a.htm"}},
      {"a comment of a file on the reader's machine keeps its zone",
       "<!-- saved from url=(0020)file:///C:/book.htm -->",
       {}},
      {"style features, each once",
       "<style>p{color:var(--ink)}\n.a{display:grid}</style><div style=\"color:var(--x)\">",
       {"index.html style-feature degrades var() @2", "index.html style-feature degrades grid @3"},
       "uses a custom property (var(--...)), which the engine does not know: the page looks "
       "different"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<std::string> names = {"index.html"};
    const std::vector<std::string> texts = {kMode + c.page};
    EXPECT_EQ(Judged(names, texts), c.findings);
    // The page is checked a second time because Judged returns lines without the messages.
    const std::vector<PageFinding> all = CheckPages(names, [&](size_t i) { return texts[i]; });
    if (!c.saying.empty() && !all.empty()) {
      EXPECT_NE(all[0].message.find(c.saying), std::string::npos) << all[0].message;
    }
  }
  // A Flash movie in the book is named itself, whether or not a page shows it.
  EXPECT_EQ(Judged({"book.SWF", "index.html"}, {"FWS", kMode}),
            (std::vector<std::string>{"book.SWF plugin breaks book.SWF"}));
  // A style sheet of the book: its first use, with the line.
  EXPECT_EQ(Judged({"a.css"}, {"p{}\n\n@supports (x:y){}"}),
            (std::vector<std::string>{"a.css style-feature degrades @supports @3"}));
}

// The mode is a matter for the top page, so a page shown in a frame or an iframe is excused,
// wherever it stands in the list of names. That needs the frames of all pages to be known before a
// mode finding is settled.
TEST(FrameAndFragmentTest, FramedPagesAndFragmentsTakeNoModeFinding) {
  struct Case {
    std::string label;
    // These two lists run in parallel, name by name.
    std::vector<std::string> names;
    std::vector<std::string> texts;
    std::vector<std::string> findings;
  };
  const std::vector<Case> cases = {
      {"the frameset's pages follow its mode",
       {"index.html", "pages\\toc.html", "pages\\p1.html"},
       {kMode + "<frameset><frame src=\"pages/toc.html\"><frame src=pages/p1.html></frameset>",
        "<html><head><title>toc</title></head></html>", "<html><body>1</body></html>"},
       {}},
      {"an iframe's page too, but not one it only links to",
       {"index.html", "inner.html", "other.html"},
       {kMode + "<iframe src=\"inner.html\"></iframe><a href=\"other.html\">", "<!DOCTYPE html><p>",
        "<!DOCTYPE html><p>"},
       {"other.html no-mode-tag degrades "}},
      {"a top page without the tag is still told",
       {"index.html", "toc.html"},
       {"<html><frameset><frame src=\"toc.html\"></frameset>", "<html>"},
       {"index.html no-mode-tag degrades "}},
      {"a fragment a script loads is no page: no mode, and what it names its script may rewrite",
       {"index.html", "parts\\page1.html"},
       {kMode, "<div class=\"page\"><img src=\"images/p1.jpg\"><a href=\"gone.html\"></div>"},
       {}},
      {"a fragment still names what it fetches from the web",
       {"index.html", "parts\\page1.html"},
       {kMode, "<div><script src=\"http://cdn.example/x.js\"></script></div>"},
       {"parts\\page1.html from-web breaks http://cdn.example/x.js @1"}},
      {"a template's placeholders name no file",
       {"index.html"},
       {kMode + "<img src=\"pages/{{n}}.jpg\"><img src=\"p/${page}.png\"><img src=\"<%= a %>\">"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Judged(c.names, c.texts), c.findings);
  }
}

// A hostile page or name costs a few findings, not one per repeat, and each of them a short
// form of a long name.
TEST(BoundedFindingsTest, AFewOfAKindPerPageThenACount) {
  std::string page = kMode;
  // Each address is different, so the merging of repeats cannot shorten the list; the limit per
  // kind has to do it.
  for (int i = 0; i < 20000; ++i) page += "<img src=\"gone" + std::to_string(i) + ".png\">";
  const std::string longName = std::string(100000, 'p') + ".html";
  const std::vector<std::string> names = {longName, "index.html"};
  // Each name is checked as a book of its own, through a span of one element, with the same page
  // text. The reader can therefore ignore its index.
  for (size_t i = 0; i < names.size(); ++i) {
    const std::vector<PageFinding> findings =
        CheckPages(std::span(&names[i], 1), [&](size_t) { return page; });
    if (i == 0) {
      // A name no Windows can extract: its references are not resolved (the name rules refuse
      // it), so the page costs nothing per reference.
      EXPECT_TRUE(findings.empty());
      // The counts below hold for the page with the ordinary name.
      continue;
    }
    // The page has its mode tag, so missing images are the one kind of finding left, and the
    // number shown is exactly the limit. ASSERT also guards the read of the last finding below.
    ASSERT_EQ(findings.size(), kShownOfOneKind);
    // The last finding shown carries the number left out, so shown and left out add up to the
    // 20000 images.
    EXPECT_EQ(findings.back().more, 20000 - kShownOfOneKind);
  }
  // A name of 40000 separators and one letter has a vast number of empty components, the worst
  // case for a check that would report each one.
  const Findings names2 = CheckName(std::string(40000, '\\') + "x");
  size_t bytes = 0;
  // Measured on the formatted findings, as a report would show them, not on their number alone.
  for (const Finding& f : names2) bytes += FormatFinding(f).size();
  // The name is 40001 characters long, so a single finding that quoted it in full would already
  // pass the byte limit below.
  EXPECT_LT(names2.size(), 5u);
  EXPECT_LT(bytes, 2000u) << "a short form of the name, not a copy per component";
}

}  // namespace
}  // namespace bookpack
