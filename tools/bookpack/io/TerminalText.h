// Text for a terminal: names come from folders and packages that the tool does not control,
// and a control character or escape sequence in one must not clear the screen, move the
// cursor or hide part of a message. Valid UTF-8 is shown as it is, so a publisher sees "ø"
// as "ø"; control characters (line breaks too: a name must not forge a line of a report)
// and bytes that are not UTF-8 are shown as \xNN. Every message is one line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bookpack {

std::string ForTerminal(std::string_view text);

// The character that begins at text[at], as "é" (U+00E9), as a control character's U+XXXX,
// or as the byte when no UTF-8 character begins there; says which character of a name is
// refused.
std::string DescribeCharacter(std::string_view text, size_t at);

// Length of the valid UTF-8 sequence at text[at], with its code point in code; 0 when none
// begins there (overlong forms, surrogates and code points past U+10FFFF are not valid).
size_t DecodeUtf8At(std::string_view text, size_t at, uint32_t& code);

}  // namespace bookpack
