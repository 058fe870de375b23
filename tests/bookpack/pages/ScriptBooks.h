// Small books in the shape of real ones that show the reader a blank page because of what their
// scripts need, with the warning each must draw and, where it is the main page that breaks, the
// closing line's sentence: the Linux tool and bookpack.exe under Wine are held to the same lines.
#pragma once

#include <string>
#include <vector>

#include "tests/bookpack/ExpectedPackage.h"

namespace bookpack::testing {

struct ScriptBook {
  std::string what;
  std::vector<FixtureFile> files;
  std::string problem;  // the list --json code
  std::string warning;  // the start of the warning's text after "breaks: "
  bool mainPage;        // the page that breaks is the book's main page

  // What the closing line of build and verify says after the counts: that readers see a blank
  // book, and why (the warning's reason, which runs to its advice), or nothing.
  std::string ClosingSentence() const {
    if (!mainPage) return {};
    const size_t cut = warning.find(": ");
    return "; readers will see a blank or broken book: on its main page " + warning.substr(0, cut) +
           ", " + warning.substr(cut + 2);
  }
};

inline std::vector<ScriptBook> BlankPageScriptBooks() {
  const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  const auto page = [&](const std::string& body) {
    return text(
        "<!DOCTYPE html><html><head><meta http-equiv=\"X-UA-Compatible\" "
        "content=\"IE=edge\"></head><body>" +
        body + "</body></html>");
  };
  return {
      {"a bundle whose first line is minified ES2015",
       {{"index.html", page("<div id=\"app\"></div><script src=\"js/app.js\"></script>")},
        {"js\\app.js", text("!function(){var e={};const t=(n)=>e[n];class r{}}();\n")}},
       "script-syntax",
       "index.html: runs js\\app.js, whose line 1, column 33 has an arrow function, which the "
       "reader's engine cannot parse: none of that script runs in the reader's window",
       true},
      {"a reader whose only script is a module",
       {{"index.html", page("<script type=\"module\" src=\"./main.js\"></script>")},
        {"main.js", text("import { Reader } from './reader.js';\nnew Reader();\n")}},
       "module-script",
       "index.html: loads main.js as a module script (type=\"module\"), which the reader's engine "
       "never runs",
       true},
      {"a Vue-3-like bundle using Proxy",
       {{"index.html", page("<div id=\"app\"></div><script src=\"assets/index.js\"></script>")},
        {"assets\\index.js", text("var Vue=function(e){function r(t){return new Proxy(t,{})}return "
                                  "e.reactive=r,e}({});\nVue.reactive({});\n")}},
       "builtin-missing",
       "index.html: runs assets\\index.js, which uses Proxy at line 1, column 46 without testing "
       "for it, though the reader's engine has no Proxy, so the script fails there",
       true},
      {"a PDF-viewer-like page",
       {{"web\\viewer.html", page("<script src=\"viewer.js\"></script>")},
        {"web\\viewer.js", text("/* the viewer */\n\n(() => {\n  var app = {};\n})();\n")},
        {"index.html", page("<a href=\"web/viewer.html\">open</a>")}},
       "script-syntax",
       "web\\viewer.html: runs web\\viewer.js, whose line 3, column 5 has an arrow function",
       false},
  };
}

}  // namespace bookpack::testing
