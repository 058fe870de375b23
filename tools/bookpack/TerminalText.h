// Text for a terminal: names come from folders and packages that the tool does not control,
// and a control character or escape sequence in one must not clear the screen, move the
// cursor or hide part of a message. Valid UTF-8 is shown as it is, so a publisher sees "ø"
// as "ø"; control characters and bytes that are not UTF-8 are shown as \xNN.
#pragma once

#include <string>
#include <string_view>

namespace bookpack {

std::string ForTerminal(std::string_view text);

// The first character of text that is not valid UTF-8, as U+XXXX when it decodes and as
// the byte otherwise; used to say which character of a name is refused.
std::string DescribeCharacter(std::string_view text, size_t at);

}  // namespace bookpack
