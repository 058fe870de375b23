// Which addresses a book's page may load into the window that shows the book. The rule is a
// pure function of the address, the book folder and whether the top page or a frame asks, so
// that every case can be checked on its own; the browser's event sink acts on its answer.
#pragma once

#include <cstddef>

enum class TNavigation {
  BookPage,  // a file inside the book folder: shown in the window
  InPage,    // a script link, the blank page, or whatever a frame inside a page loads
  Shell,     // a web or mail address: not loaded here, handed to the reader's own programs
  Refused,   // everything else: not loaded, opened nowhere
};

// The longest path the rule reads (longer ones are refused: only the "\\?\" form, refused
// anyway, reaches further), and so the size of `file` below.
constexpr size_t kNavigationPathCapacity = 260;

// The address as the control reports it (a file URL in any of its forms, or a plain path);
// bookFolder a full path. Anything that cannot be read with certainty (UNC and device paths,
// bad escapes, names that Windows would silently change) is refused. For a book page, `file`
// (when given) receives its normalised path.
TNavigation DecideNavigation(const wchar_t* url, const wchar_t* bookFolder, bool topFrame,
                             wchar_t* file = nullptr);
