// The book id and the entry keys: the documented rule followed byte for byte (checked against
// the independent construction the package tests use), however the entries are fed, and a
// different id for any change a reader could see.
#include "tools/bookpack/book/BookHash.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/bookpack/ExpectedPackage.h"

namespace bookpack::testing {
namespace {

using namespace std::string_view_literals;

std::span<const unsigned char> View(const Bytes& bytes) { return {bytes.data(), bytes.size()}; }

struct Hashed {
  std::vector<std::string> keys;
  std::string id;
};

// Each entry through the running state, its data in pieces of `piece` bytes.
Hashed HashInPieces(const std::vector<FixtureFile>& files, size_t piece) {
  BookHasher hasher;
  Hashed out;
  for (const FixtureFile& f : files) {
    hasher.BeginEntry(f.name, static_cast<int32_t>(f.data.size()));
    for (size_t at = 0; at < f.data.size(); at += piece) {
      hasher.Update(View(f.data).subspan(at, std::min(piece, f.data.size() - at)));
    }
    out.keys.push_back(hasher.EndEntry());
  }
  out.id = hasher.BookId();
  return out;
}

// Each entry in one go, its name, a zero byte and its data side by side.
Hashed HashWhole(const std::vector<FixtureFile>& files) {
  BookHasher hasher;
  Hashed out;
  for (const FixtureFile& f : files) {
    Bytes named(f.name.begin(), f.name.end());
    named.push_back(0);
    named.insert(named.end(), f.data.begin(), f.data.end());
    out.keys.push_back(hasher.WholeEntry(f.name.size(), View(named)));
  }
  out.id = hasher.BookId();
  return out;
}

TEST(BookHashTest, IsBookIdTakesExactly32LowercaseHexDigits) {
  const std::vector<std::string> good = {"0123456789abcdef0123456789abcdef", std::string(32, '0'),
                                         std::string(32, 'f')};
  for (const std::string& id : good) EXPECT_TRUE(IsBookId(id)) << id;
  const std::vector<std::string> bad = {"",
                                        std::string(31, 'a'),
                                        std::string(33, 'a'),
                                        "0123456789ABCDEF0123456789abcdef",
                                        "0123456789abcdeg0123456789abcdef",
                                        "0123456789abcdef0123456789abcde ",
                                        std::string("0123456789abcdef\0"
                                                    "0123456789abcde",
                                                    32),
                                        "{0123456789abcdef0123456789abcd}"};
  for (const std::string& id : bad) EXPECT_FALSE(IsBookId(id)) << id;
}

// The fixture book with an entry given twice and one three times: a repeated key is hashed
// again from its text until it is new.
TEST(BookHashTest, KeysAndIdFollowTheDocumentedRuleHoweverTheEntriesAreFed) {
  std::vector<FixtureFile> files = FixtureBook();
  files.push_back(files[0]);
  files.push_back(files[2]);
  files.push_back(files[2]);
  files.push_back({"", {}});
  const std::vector<std::string> keys = EntryKeys(files);
  const std::string id = ExpectedBookId(files);
  ASSERT_TRUE(IsBookId(id));
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
    const Hashed fed = HashInPieces(files, piece);
    EXPECT_EQ(fed.keys, keys) << "pieces of " << piece;
    EXPECT_EQ(fed.id, id) << "pieces of " << piece;
  }
  const Hashed whole = HashWhole(files);
  EXPECT_EQ(whole.keys, keys);
  EXPECT_EQ(whole.id, id);
}

// Every book here differs from each other one in a single way, and each pair gets two ids; the
// same book hashed again gets its id again.
TEST(BookHashTest, TheIdChangesWithAnyNameDataOrOrder) {
  const auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  const std::vector<FixtureFile> base = {{"a.html", text("<p>a</p>")}, {"b\\c.css", text("p{}")}};
  struct Case {
    const char* label;
    std::vector<FixtureFile> files;
  };
  const std::vector<Case> cases = {
      {"the book", base},
      {"one byte of data", {{"a.html", text("<p>b</p>")}, base[1]}},
      {"one byte more", {{"a.html", text("<p>a</p> ")}, base[1]}},
      {"a name", {{"A.html", text("<p>a</p>")}, base[1]}},
      {"a name's folder", {base[0], {"b\\d.css", text("p{}")}}},
      // the zero byte and the length keep apart where a name ends and its data begins
      {"a byte from the name into the data", {{"a.htm", text("l<p>a</p>")}, base[1]}},
      {"the order", {base[1], base[0]}},
      {"an entry less", {base[0]}},
      {"an entry more", {base[0], base[1], {"d", text("d")}}},
      {"two entries made one", {{"a.html", text("<p>a</p>b\\c.css\0p{}"sv)}}},
  };
  std::set<std::string> ids;
  for (const Case& c : cases) {
    const Hashed first = HashInPieces(c.files, 3);
    EXPECT_EQ(HashWhole(c.files).id, first.id) << c.label;
    EXPECT_TRUE(ids.insert(first.id).second) << c.label << " gives an id seen before";
  }
  // An entry's key depends on its name and data only, not on the entries around it.
  EXPECT_EQ(HashWhole(cases[0].files).keys[0], HashWhole(cases[4].files).keys[0]);
  EXPECT_EQ(HashWhole(cases[0].files).keys[1], HashWhole(cases[8].files).keys[1]);
}

// Enough entries for the table of given keys to grow several times, each given twice and
// apart: every key stays unique, and the same as the rule gives.
TEST(BookHashTest, RepeatedEntriesGetUniqueKeysInALargeBook) {
  std::vector<FixtureFile> files;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "page" + std::to_string(i % 1500) + ".html";
    files.push_back({name, Bytes(name.begin(), name.end())});
  }
  const Hashed whole = HashWhole(files);
  EXPECT_EQ(std::set<std::string>(whole.keys.begin(), whole.keys.end()).size(), files.size());
  EXPECT_EQ(whole.keys, EntryKeys(files));
  EXPECT_EQ(whole.id, ExpectedBookId(files));
}

}  // namespace
}  // namespace bookpack::testing
