// Decoded by the tool's own UTF-8 reader rather than iconv or a locale: the result must not
// depend on the locale the tool runs in, and both the Linux and the Windows tool must show the
// same text.
#include "tools/bookpack/io/TerminalText.h"

#include <cstdint>
#include <cstdio>

#include "tools/bookpack/io/TextConversion.h"

namespace bookpack {
namespace {

std::string HexByte(unsigned char byte) {
  char text[8];
  (void)std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

}  // namespace

std::string ForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    uint32_t code = 0;
    const size_t length = DecodeUtf8At(text, at, code);
    // C0 and C1 controls and DEL: each can start a terminal command, and a line break in a
    // name could forge a line of the report. Every message is therefore one line.
    const bool control = length != 0 && (code < 0x20 || (code >= 0x7F && code <= 0x9F));
    if (length == 0 || control) {
      out += HexByte(static_cast<unsigned char>(text[at]));
      at += 1;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace bookpack
