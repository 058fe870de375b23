// Device names as Windows reads a path component before it opens it: the part before the first
// "." or ":" with trailing spaces dropped is what is compared, so "con", "con.txt", "CON .html",
// "con.txt. " and "con:x" all name the console. Windows 11 no longer reads "con.txt" as a
// device, earlier systems do; and the documented list of reserved names includes COM0, LPT0
// and the superscript digits, so all of them count here.
#include "BookFormat/DeviceNames.h"

#include <cstring>

namespace book {
namespace {

// A code point as the comparison sees it: ASCII letters in upper case, the dotless i as I
// (Windows' upper case of it), the superscript digits as digits, other ASCII as it is, and
// everything else as a zero that no device name holds.
char Folded(char32_t c) {
  if (c >= U'a' && c <= U'z') return static_cast<char>(c - (U'a' - U'A'));
  if (c < 0x80) return static_cast<char>(c);
  switch (c) {
    case U'\u0131':
      return 'I';
    case U'\u00B9':
      return '1';
    case U'\u00B2':
      return '2';
    case U'\u00B3':
      return '3';
    default:
      return 0;
  }
}

}  // namespace

bool IsWindowsDeviceName(std::u32string_view component) {
  size_t length = 0;
  while (length < component.size() && component[length] != U'.' && component[length] != U':')
    ++length;
  while (length > 0 && component[length - 1] == U' ') --length;
  // The longest device name, CONOUT$, has seven letters.
  char folded[7];
  if (length < 3 || length > sizeof folded) return false;
  // Bounded twice: GCC's overflow warning does not see the check above through the loop.
  for (size_t i = 0; i < length && i < sizeof folded; ++i) folded[i] = Folded(component[i]);
  for (const char* named : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (std::strlen(named) == length && std::memcmp(folded, named, length) == 0) return true;
  const bool numbered = length == 4 && folded[3] >= '0' && folded[3] <= '9';
  return numbered && (std::memcmp(folded, "COM", 3) == 0 || std::memcmp(folded, "LPT", 3) == 0);
}

}  // namespace book
