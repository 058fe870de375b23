// What a reader's Windows would trip on in a book's names and main file, beyond the
// launcher's own rule that every name stays below the book folder.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "tools/bookpack/book/BookHash.h"
#include "tools/bookpack/book/Findings.h"

namespace bookpack {

// A book folder as it typically lies on a reader's machine: the common application data
// folder, the launcher's root and a 32-character id, with the suffix (".1" to ".9") of the
// folder a second reader of a shared machine gets beside it. Extracted paths are measured
// below it.
inline constexpr std::string_view kTypicalBookRoot = "C:\\ProgramData\\Lumbrix\\SE\\";
inline constexpr size_t kReaderSuffixLength = 2;
inline constexpr size_t kMaxWindowsPath = 259;
inline constexpr size_t kMaxNameLength =
    kMaxWindowsPath - kTypicalBookRoot.size() - kBookIdLength - kReaderSuffixLength - 1;

// Said once with every refused character, so the publisher learns the whole rule at once.
inline constexpr std::string_view kAllowedCharacters =
    "; a book's file and folder names may hold only printable ASCII: letters A-Z and a-z, "
    "digits, spaces and punctuation other than < > : \" / \\ | ? * (the launcher's names "
    "are single-byte, so accented letters and other scripts cannot be carried)";

// Whether Windows may open a component of this name as a device (book::IsWindowsDeviceName:
// CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, the superscript digits, CONIN$, CONOUT$, with or
// without an extension, trailing spaces and dots), its bytes read in a single-byte code page
// or as UTF-8.
bool IsReservedDeviceName(std::string_view component);

// What the launcher itself refuses in an entry name: leaving the book folder.
Findings CheckLauncherName(std::string_view name);
// What Windows would trip on in a name the launcher accepts.
Findings CheckPortableName(std::string_view name);
// Both, launcher rules first.
Findings CheckName(std::string_view name);

// Names that Windows would store in one place: equal but for letter case, or a file whose
// name is also needed as a folder by another entry.
Findings CheckCollisions(std::span<const std::string> names);

// The part from the last "." after the last "\" and ":", lowercased; empty without one.
std::string LowerExtension(std::string_view name);

// A warning about the main file: an ".opf" book with run-direct set. Pages, the main one
// among them, are read by the page checks.
Findings CheckMainFile(std::string_view mainName, bool runDirect);

}  // namespace bookpack
