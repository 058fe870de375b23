// The names Windows opens as devices rather than files, wherever they stand in a path. Shared
// by the launcher's navigation rule and by bookpack, so that a book page cannot reach a device
// and the tool refuses to write to one by the same reading of a name.
#pragma once

#include <string_view>

namespace book {

// Whether Windows may open a file or folder of this name as a device: CON, PRN, AUX, NUL,
// COM0-COM9, LPT0-LPT9, COM and LPT with the superscript digits ¹ ² ³, CONIN$ and CONOUT$, in
// any letter case (a dotless ı standing for I, since Windows' upper case of it is I), also
// with an extension after the first "." or ":", and with spaces before it or after the whole
// name, or dots after it, which Windows drops. The component is given as code points;
// separators are the caller's business.
bool IsWindowsDeviceName(std::u32string_view component);

}  // namespace book
