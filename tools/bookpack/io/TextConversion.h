// UTF-8, the tool's own text, to UTF-16, the text of Windows' resources and wide calls, and
// back; and paths to and from UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bookpack {

// Length of the valid UTF-8 sequence at text[at], with its code point in code; 0 when none
// begins there (overlong forms, surrogates and code points past U+10FFFF are not valid).
size_t DecodeUtf8At(std::string_view text, size_t at, uint32_t& code);

// nullopt for bytes that are not UTF-8: a cut or overlong sequence, a surrogate, or a code
// past U+10FFFF.
std::optional<std::u16string> Utf16FromUtf8(const std::string& text);

// A lone surrogate, which has no UTF-8 form, becomes U+FFFD.
std::string Utf8FromUtf16(const std::u16string& text);

// The path as the user gave it, in UTF-8; ForTerminal makes it safe to print.
std::string Shown(const std::filesystem::path& path);

// A path from a UTF-8 string (the command line is converted to UTF-8 on every system).
std::filesystem::path PathFromUtf8(const std::string& text);

}  // namespace bookpack
