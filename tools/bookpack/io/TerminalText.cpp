// A small UTF-8 decoder rather than iconv or a locale: the result must not depend on the
// locale the tool runs in, and both the Linux and the Windows tool must show the same text.
#include "tools/bookpack/io/TerminalText.h"

#include <cstdint>
#include <cstdio>

namespace bookpack {
namespace {

std::string HexByte(unsigned char byte) {
  char text[8];
  (void)std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

}  // namespace

size_t DecodeUtf8At(std::string_view text, size_t at, uint32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  uint32_t minimum = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3Fu);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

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

std::string DescribeCharacter(std::string_view text, size_t at) {
  uint32_t code = 0;
  const size_t length = DecodeUtf8At(text, at, code);
  if (length == 0) {
    char byte[8];
    (void)std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[at]));
    return std::string("the byte ") + byte + " (not UTF-8)";
  }
  char number[16];
  (void)std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(code));
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
    return std::string("the control character ") + number;
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of + here.
  std::string out = "\"";
  out.append(text.substr(at, length));
  out.append("\" (").append(number).append(")");
  return out;
}

}  // namespace bookpack
