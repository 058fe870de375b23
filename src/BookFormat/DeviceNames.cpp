// Device names as Windows reads a path component before it opens it: the part before the first
// "." or ":" with trailing spaces dropped is what is compared, so "con", "con.txt", "CON .html",
// "con.txt. " and "con:x" all name the console. Windows 11 no longer reads "con.txt" as a
// device, earlier systems do; and the documented list of reserved names includes COM0, LPT0
// and the superscript digits, so all of them count here.
#include "BookFormat/DeviceNames.h"

#include <array>

namespace book {
namespace {

// ASCII letters in upper case, and the dotless i, whose upper case Windows takes for I; every
// other code point as it is.
char32_t Upper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - (U'a' - U'A');
  return c == U'\u0131' ? U'I' : c;
}

bool IsDeviceDigit(char32_t c) {
  return (c >= U'0' && c <= U'9') || c == U'\u00B9' || c == U'\u00B2' || c == U'\u00B3';
}

bool SameLetters(std::u32string_view name, std::u32string_view upperCase) {
  if (name.size() != upperCase.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (Upper(name[i]) != upperCase[i]) return false;
  return true;
}

}  // namespace

bool IsWindowsDeviceName(std::u32string_view component) {
  std::u32string_view stem = component.substr(0, component.find_first_of(U".:"));
  while (!stem.empty() && stem.back() == U' ') stem.remove_suffix(1);
  constexpr std::array<std::u32string_view, 6> kNamed = {U"CON", U"PRN",    U"AUX",
                                                         U"NUL", U"CONIN$", U"CONOUT$"};
  for (const std::u32string_view named : kNamed)
    if (SameLetters(stem, named)) return true;
  return stem.size() == 4 &&
         (SameLetters(stem.substr(0, 3), U"COM") || SameLetters(stem.substr(0, 3), U"LPT")) &&
         IsDeviceDigit(stem[3]);
}

}  // namespace book
