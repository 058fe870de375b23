// Dressing replaces whole resources and nothing else: the icon images and their group, and
// the version resource, rebuilt from the stub's own with the publisher's texts put in.
#include "tools/bookpack/stub/StubDressing.h"

#include <algorithm>

#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TextConversion.h"

namespace bookpack {
namespace {

constexpr uint16_t kFallbackLanguage = 0x0409;
constexpr size_t kMaxVersionResource = 0xFFFF;

bool IsDressingType(const Resource& r) {
  return r.type.text.empty() && (r.type.id == kResourceIcon || r.type.id == kResourceGroupIcon ||
                                 r.type.id == kResourceVersion);
}

// A text for the version resource: UTF-8, not empty, no control characters (a line break
// or an escape would show as a box in the file's properties, or worse in a terminal).
std::u16string CheckedText(const std::string& option, const std::string& text) {
  const auto wide = Utf16FromUtf8(text);
  if (!wide) throw Refusal(option + ": the text is not valid UTF-8; nothing was written");
  if (wide->empty()) throw Refusal(option + ": the text is empty; nothing was written");
  for (char16_t c : *wide) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      char code[8];
      (void)std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      throw Refusal(option + ": the text holds the control character " + code +
                    ", which a file's properties cannot show; nothing was written");
    }
  }
  return *wide;
}

[[noreturn]] void Refuse(const std::string& stubName, const std::string& why) {
  throw Refusal(stubName + " cannot be given the book's icon and texts: it " + why +
                "; nothing was written");
}

const Resource* FirstOfType(const std::vector<Resource>& resources, uint32_t type) {
  for (const Resource& r : resources) {
    if (r.type.text.empty() && r.type.id == type) return &r;
  }
  return nullptr;
}

Resource Numbered(uint32_t type, ResourceName name, uint16_t language, Bytes data) {
  Resource r;
  r.type.id = type;
  r.name = std::move(name);
  r.language = language;
  r.data = std::move(data);
  return r;
}

std::u16string Ascii(const char* text) {
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

void DropType(std::vector<Resource>& resources, uint32_t type) {
  std::erase_if(resources,
                [&](const Resource& r) { return r.type.text.empty() && r.type.id == type; });
}

// The icon's images, numbered from 1, and their group, which takes the name and language of
// the stub's own group: the launcher loads its icon by that name.
std::vector<Resource> IconResources(const std::vector<Resource>& resources,
                                    const std::vector<IconImage>& icon) {
  const Resource* group = FirstOfType(resources, kResourceGroupIcon);
  ResourceName groupName;
  groupName.id = 1;
  if (group) groupName = group->name;
  const uint16_t language = group ? group->language : kFallbackLanguage;
  std::vector<Resource> added;
  uint16_t id = 1;
  for (const IconImage& image : icon) {
    ResourceName name;
    name.id = id++;
    added.push_back(Numbered(kResourceIcon, name, language, image.data));
  }
  added.push_back(Numbered(kResourceGroupIcon, groupName, language, GroupIconResource(icon, 1)));
  return added;
}

// Names the longest of the publisher's texts: shortening it is the remedy.
[[noreturn]] void RefuseTooLong(const Dressing& dressing) {
  std::pair<size_t, std::string> longest{0, "--title"};
  for (const auto& [text, option] : {std::pair{&dressing.title, "--title"},
                                     {&dressing.publisher, "--publisher"},
                                     {&dressing.copyright, "--copyright"}}) {
    if (*text && (*text)->size() > longest.first) longest = {(*text)->size(), option};
  }
  throw Refusal(longest.second + ": the text of " + std::to_string(longest.first) +
                " characters is too long for the version resource, which holds at most " +
                std::to_string(kMaxVersionResource) +
                " bytes for all its texts together; nothing was written");
}

// The stub's version resource (or a new one) with the publisher's texts put in, under its
// name and language.
Resource VersionResourceFor(const std::vector<Resource>& resources, const Dressing& dressing,
                            const std::string& stubName) {
  const Resource* old = FirstOfType(resources, kResourceVersion);
  VersionInfo info;
  if (old) {
    std::string why;
    auto parsed = ParseVersionResource(old->data, why);
    if (!parsed) Refuse(stubName, why);
    info = std::move(*parsed);
  }
  if (dressing.publisher) info.SetText(Ascii("CompanyName"), *dressing.publisher);
  if (dressing.title) info.SetText(Ascii("FileDescription"), *dressing.title);
  if (dressing.version) {
    info.fileVersion = *dressing.version;
    info.productVersion = *dressing.version;
    info.SetText(Ascii("FileVersion"), *dressing.versionText);
  }
  if (dressing.copyright) info.SetText(Ascii("LegalCopyright"), *dressing.copyright);
  if (dressing.title) info.SetText(Ascii("ProductName"), *dressing.title);
  if (dressing.version) info.SetText(Ascii("ProductVersion"), *dressing.versionText);
  const auto built = BuildVersionResource(info);
  if (!built) RefuseTooLong(dressing);
  ResourceName name;
  name.id = 1;
  if (old) name = old->name;
  return Numbered(kResourceVersion, name, old ? old->language : kFallbackLanguage, *built);
}

}  // namespace

Dressing PrepareDressing(const DressingOptions& options) {
  Dressing dressing;
  if (options.title) dressing.title = CheckedText("--title", *options.title);
  if (options.publisher) dressing.publisher = CheckedText("--publisher", *options.publisher);
  if (options.copyright) dressing.copyright = CheckedText("--copyright", *options.copyright);
  if (options.version) {
    dressing.version = ParseVersionNumber(*options.version);
    if (!dressing.version) {
      throw Refusal("--book-version: \"" + *options.version +
                    "\" is not a version of the form X.Y.Z or X.Y.Z.W with numbers from 0 to "
                    "65535; nothing was written");
    }
    dressing.versionText = CheckedText("--book-version", *options.version);
  }
  if (options.icon) dressing.icon = ReadIconFile(*options.icon);
  return dressing;
}

Bytes DressStub(const Bytes& stub, const Dressing& dressing, const std::string& stubName) {
  std::string why;
  auto resources = ReadResources(stub, why);
  if (!resources) Refuse(stubName, why);
  std::vector<Resource> added;
  if (!dressing.icon.empty()) {
    added = IconResources(*resources, dressing.icon);
    DropType(*resources, kResourceIcon);
    DropType(*resources, kResourceGroupIcon);
  }
  if (dressing.title || dressing.publisher || dressing.copyright || dressing.version) {
    added.push_back(VersionResourceFor(*resources, dressing, stubName));
    DropType(*resources, kResourceVersion);
  }
  resources->insert(resources->end(), added.begin(), added.end());
  auto dressed = ReplaceResources(stub, std::move(*resources), why);
  if (!dressed) Refuse(stubName, why);
  return std::move(*dressed);
}

std::optional<std::vector<Resource>> DressingResources(const Bytes& launcher, std::string& why) {
  auto resources = ReadResources(launcher, why);
  if (!resources) return std::nullopt;
  std::erase_if(*resources, [](const Resource& r) { return !IsDressingType(r); });
  return resources;
}

std::optional<Bytes> RedressStub(const Bytes& stub, const std::vector<Resource>& dressing) {
  std::string why;
  auto resources = ReadResources(stub, why);
  if (!resources) return std::nullopt;
  std::erase_if(*resources, IsDressingType);
  resources->insert(resources->end(), dressing.begin(), dressing.end());
  return ReplaceResources(stub, std::move(*resources), why);
}

DressingSummary SummariseDressing(const Bytes& launcher) {
  DressingSummary summary;
  std::string why;
  // Bytes that are no Windows executable at all are verify's to name; they have no look.
  if (!ReadPeLayout(launcher, why)) return summary;
  const auto resources = ReadResources(launcher, why);
  if (!resources) {
    summary.problem = why;
    return summary;
  }
  if (const Resource* group = FirstOfType(*resources, kResourceGroupIcon)) {
    if (auto entries = ParseGroupIcon(group->data)) {
      summary.images = std::move(*entries);
    } else {
      summary.problem = "has an icon group resource that is damaged";
    }
  }
  if (const Resource* version = FirstOfType(*resources, kResourceVersion)) {
    summary.version = ParseVersionResource(version->data, why);
    if (!summary.version && summary.problem.empty()) summary.problem = why;
  }
  return summary;
}

}  // namespace bookpack
