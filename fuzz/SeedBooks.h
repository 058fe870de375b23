// The fuzzer's seed books: small packages laid out by the writer, each showing the fuzzer one
// shape of package that the launcher accepts, so that mutations start from the deep paths.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/MemoryPackage.h"

namespace book::fuzzing {

struct SeedPackage {
  std::string name;
  int32_t entryCount = 0;
  testing::Bytes bytes;
};

inline std::vector<SeedPackage> SeedPackages() {
  using testing::Bytes;
  using testing::TestBook;
  using testing::ToBytes;
  std::vector<SeedPackage> seeds;
  const auto add = [&seeds](std::string name, const TestBook& book) {
    seeds.push_back({std::move(name), static_cast<int32_t>(book.entries.size()), book.Build()});
  };

  add("two-pages", TestBook{});

  TestBook empty;
  empty.entries.clear();
  add("empty-book", empty);

  TestBook direct;
  direct.withIndex = false;
  direct.runDirect = 1;
  add("run-direct-without-index", direct);

  TestBook nested;
  nested.id = "book";
  nested.mainFile = "content/book.opf";
  nested.entries = {{"content/book.opf", ToBytes("<package/>")},
                    {"content\\text\\ch1.xhtml", ToBytes("<p>one</p>")},
                    {".\\style.css", ToBytes("p{}")},
                    {"img//logo.png", ToBytes("png")}};
  add("nested-folders", nested);

  // A signature behind the trailer makes the reader scan back for it.
  TestBook signature;
  signature.prefix = ToBytes("MZ");
  signature.suffix = Bytes(700, 0x30);
  add("signature-after-trailer", signature);

  // Names one edit away from leaving the book folder: "..." is an ordinary entry name, and an
  // id may begin with dots (though not end with one, which Windows would drop).
  TestBook dots;
  dots.id = "..a";
  dots.mainFile = "...\\page.html";
  dots.entries = {{"...\\page.html", ToBytes("<p/>")}, {"a\\...", ToBytes("z")}};
  add("dotted-names", dots);

  TestBook large;
  large.entries = {{"index.html", Bytes(3000, 'h')}, {"a.png", Bytes(1, 0x89)}};
  add("one-large-entry", large);
  return seeds;
}

}  // namespace book::fuzzing
