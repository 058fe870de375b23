// Text for a terminal: names come from folders and packages that the tool does not control,
// and a control character or escape sequence in one must not clear the screen, move the
// cursor or hide part of a message. Valid UTF-8 is shown as it is, so a publisher sees "ø"
// as "ø"; control characters (line breaks too: a name must not forge a line of a report)
// and bytes that are not UTF-8 are shown as \xNN. Every message is one line.
#pragma once

#include <string>
#include <string_view>

namespace bookpack {

std::string ForTerminal(std::string_view text);

}  // namespace bookpack
