// A book that looks like its own: the copy of the launcher stub carries the publisher's icon
// and a version resource with the book's title, publisher, version and copyright, while every
// other resource and every byte of code stays as built.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/bookpack/pe/IconFile.h"
#include "tools/bookpack/pe/PeResources.h"
#include "tools/bookpack/pe/VersionResource.h"

namespace bookpack {

// What the publisher asked for on the command line.
struct DressingOptions {
  std::optional<std::filesystem::path> icon;
  std::optional<std::string> title;      // file description and product name
  std::optional<std::string> publisher;  // company name
  std::optional<std::string> version;    // "X.Y.Z" or "X.Y.Z.W": file and product version
  std::optional<std::string> copyright;
  bool Any() const { return icon || title || publisher || version || copyright; }
};

// The options checked and read: the icon's images and the texts in UTF-16.
struct Dressing {
  std::vector<IconImage> icon;  // empty: the stub keeps its icon
  std::optional<std::u16string> title, publisher, copyright;
  std::optional<std::array<uint16_t, 4>> version;
  std::optional<std::u16string> versionText;
};

// Checks every option and reads the icon; throws Refusal naming the option or the icon's
// path and the reason.
Dressing PrepareDressing(const DressingOptions& options);

// The stub with the dressing applied; throws Refusal (naming stubName) when the stub's
// resources cannot be rewritten or the texts do not fit the version resource.
Bytes DressStub(const Bytes& stub, const Dressing& dressing, const std::string& stubName);

// The icon and version resources of a launcher: what verify puts on an installed stub to
// see whether a book's launcher is that stub dressed. nullopt with why set ("is not a
// Windows executable", "has a resource section whose ...") when they cannot be read.
std::optional<std::vector<Resource>> DressingResources(const Bytes& launcher, std::string& why);

// The stub with its icon and version resources replaced by these; nullopt when it cannot
// take them.
std::optional<Bytes> RedressStub(const Bytes& stub, const std::vector<Resource>& dressing);

// What list shows: the icon's images and the version texts of a launcher.
struct DressingSummary {
  std::vector<GroupIconEntry> images;  // of the first icon group
  std::optional<VersionInfo> version;
  // Why the resources of an executable were refused ("has a resource section whose ..."),
  // empty when they were read or the launcher is no Windows executable at all.
  std::string problem;
};
DressingSummary SummariseDressing(const Bytes& launcher);

}  // namespace bookpack
