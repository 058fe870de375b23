// Walks a book package the way the launcher extracts it and checks what the launcher relies on:
// every file it would create lies below the book folder, and no byte outside the file is read.
// Shared by the libFuzzer target and the host test that replays its seeds and its kept corpus.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BookFormat/PackageReader.h"

namespace book::fuzzing {

// A concrete book root, so that target paths can be resolved like the launcher's.
inline constexpr std::string_view kBookRoot = "C:\\ProgramData\\Lumbrix\\SE";

// The launcher copies entry data through a buffer of this size.
inline constexpr size_t kCopyChunk = 61440;

// The components of a path once "." and ".." are resolved, "\" and "/" both separating and
// empty components collapsing as Windows does; nullopt when ".." climbs above the first one.
std::optional<std::vector<std::string>> ResolveComponents(std::string_view path);

// Why the file the launcher creates for `name` inside `bookFolder` would not be below that
// folder; empty when it would be. A name that resolves to the folder itself passes: creating
// a file there fails on the folder, so nothing is written anywhere.
std::string EscapeFromFolder(std::string_view bookFolder, std::string_view name);

// Serves a byte span and remembers every read that asks for bytes outside it, answering such a
// read with nothing. The reader promises to check positions before it reads.
class BoundedSource : public TPackageSource {
 public:
  explicit BoundedSource(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  size_t ReadAt(int64_t pos, void* buffer, size_t count) override;
  const std::vector<std::string>& StrayReads() const { return strayReads_; }

 private:
  std::span<const unsigned char> bytes_;
  std::vector<std::string> strayReads_;
};

struct ExtractionReport {
  enum Outcome { NoPackage, Refused, CutShort, Complete } outcome = NoPackage;
  int32_t entriesWritten = 0;
  std::vector<std::string> violations;  // empty when the launcher's promises held
};

ExtractionReport CheckExtraction(std::span<const unsigned char> file);

}  // namespace book::fuzzing
