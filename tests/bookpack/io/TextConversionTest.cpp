// UTF-8 and UTF-16 as the version resource's texts need them: every valid character across
// the widths and the surrogate pairs, and the malformed forms refused rather than mangled.
#include "tools/bookpack/io/TextConversion.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace bookpack {
namespace {

TEST(TextConversionTest, ValidUtf8BecomesUtf16AndBackTheSame) {
  const std::vector<std::pair<std::string, std::u16string>> cases = {
      {"", u""},
      {"Harbour Press", u"Harbour Press"},
      {"\xc2\xa9 2026", u"\u00a9 2026"},    // two bytes
      {"\xe6\x9b\xb8", u"\u66f8"},          // three
      {"\xef\xbf\xbf", u"\uffff"},          // the last of the basic plane
      {"\xf0\x9f\x90\x88", u"\U0001F408"},  // four: a surrogate pair
      {"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},  // the last code point
      {"a\xc2\x80z", u"a\u0080z"},          // the smallest two-byte form
  };
  for (const auto& [utf8, utf16] : cases) {
    EXPECT_EQ(Utf16FromUtf8(utf8), utf16) << utf8;
    EXPECT_EQ(Utf8FromUtf16(utf16), utf8) << utf8;
  }
}

TEST(TextConversionTest, BytesThatAreNotUtf8AreRefused) {
  for (const std::string bytes : {
           "caf\xe9",               // Latin-1
           "cut\xe6\x9b",           // a sequence cut short
           "\x80",                  // a continuation byte alone
           "\xc0\xaf",              // an overlong "/"
           "\xe0\x80\xaf",          // an overlong "/" in three bytes
           "\xf0\x80\x80\xaf",      // and in four
           "\xed\xa0\x80",          // a surrogate written as a character
           "\xf4\x90\x80\x80",      // past U+10FFFF
           "\xf8\x88\x80\x80\x80",  // a five-byte form
           "a\xe6z\x9b",            // a continuation that is not one
       }) {
    EXPECT_EQ(Utf16FromUtf8(bytes), std::nullopt) << testing::PrintToString(bytes);
  }
}

TEST(TextConversionTest, ALoneSurrogateBecomesTheReplacementCharacter) {
  EXPECT_EQ(Utf8FromUtf16(std::u16string{u'a', char16_t{0xD83D}, u'b'}),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(Utf8FromUtf16(std::u16string{char16_t{0xDC08}}), "\xef\xbf\xbd");
  EXPECT_EQ(Utf8FromUtf16(std::u16string{char16_t{0xD83D}}), "\xef\xbf\xbd")
      << "a high surrogate at the end";
}

}  // namespace
}  // namespace bookpack
