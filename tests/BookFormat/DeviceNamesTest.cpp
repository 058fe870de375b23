// The device names Windows knows, in every spelling it accepts, and the near misses that are
// plain file names.
#include "BookFormat/DeviceNames.h"

#include <string>

#include <gtest/gtest.h>

namespace book {
namespace {

std::string Shown(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += "U+" + std::to_string(static_cast<unsigned>(c));
    }
  }
  return out;
}

TEST(DeviceNames, EverySpellingWindowsOpensAsADevice) {
  const std::u32string_view devices[] = {
      U"CON", U"con", U"Prn", U"aux", U"NUL", U"CONIN$", U"conout$", U"CoNiN$", U"COM0", U"com1",
      U"COM9", U"LPT0", U"lpt5", U"LPT9",
      // the superscript digits
      U"COM\u00B9", U"com\u00B2", U"COM\u00B3", U"LPT\u00B9", U"lpt\u00B2", U"LPT\u00B3",
      // with an extension, or several, or a stream
      U"nul.html", U"AUX.htm", U"lpt1.txt", U"con.tar.gz", U"COM\u00B9.txt", U"CONIN$.txt",
      U"con:x", U"prn:",
      // spaces before the extension, and what Windows drops from the end of a name
      U"con .html", U"CON   .txt", U"com1 ", U"nul.", U"nul. . ", U"CONOUT$ .", U"aux..txt",
      // the dotless i, whose upper case Windows takes for I
      U"con\u0131n$", U"CON\u0131N$.txt"};
  for (const std::u32string_view name : devices)
    EXPECT_TRUE(IsWindowsDeviceName(name)) << Shown(name);
}

TEST(DeviceNames, NearMissesAreFileNames) {
  const std::u32string_view files[] = {U"", U".", U"..", U".con", U"CONSOLE", U"icon", U"xnul",
                                       U"aux_", U"COM", U"LPT", U"COM10", U"LPT10", U"com1x",
                                       U"COM\u2074", U"COM\u00BC", U"con$", U"CONIN", U"CONOUT",
                                       U"CONIN$$", U"c on", U"nul_.html", U"conin$x.txt",
                                       // letters that only look alike
                                       U"\uFF23ON", U"C\u041EN"};
  for (const std::u32string_view name : files)
    EXPECT_FALSE(IsWindowsDeviceName(name)) << Shown(name);
}

}  // namespace
}  // namespace book
