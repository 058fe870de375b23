// The checks of the stub fuzzers: each reads one kind of outside bytes the way bookpack does
// (a resource section, an icon file, a version resource, a whole executable) and checks what
// the readers promise beyond not crashing: what is read writes back and reads again the same,
// and nothing read takes more bytes than were given. Shared by the libFuzzer targets and the
// host test that replays their seeds and kept corpus under AddressSanitizer.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace bookpack::fuzzing {

using Input = std::span<const unsigned char>;
using Violations = std::vector<std::string>;

// The bytes as the resource section of a small stub (laid out as the launcher is linked).
Violations CheckResourceSection(Input section);
Violations CheckIconFile(Input file);
Violations CheckVersionResource(Input resource);
// The bytes as a whole executable: the headers list, build and verify read, its resources.
Violations CheckExecutable(Input image);

}  // namespace bookpack::fuzzing
