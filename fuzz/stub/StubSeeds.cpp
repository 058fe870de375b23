// A real stub gives a seed to every target: itself, its resource section, its version
// resource and its icon as an icon file again.
#include "fuzz/stub/StubSeeds.h"

#include "tests/support/IconFiles.h"
#include "tests/support/StubImages.h"
#include "tools/bookpack/io/FileStreams.h"
#include "tools/bookpack/pe/IconFile.h"
#include "tools/bookpack/pe/LittleEndian.h"
#include "tools/bookpack/pe/PeResources.h"
#include "tools/bookpack/pe/VersionResource.h"

namespace bookpack::fuzzing {
namespace {

// 16 * 1048576 = 16777216 bytes, the limit handed to ReadWholeFile for each real stub and icon.
constexpr int64_t kMaxRealFile = int64_t{16} << 20;

// The type is set by number and its text stays empty, which is how AddFromStub recognises a
// version resource. The name may be a number or a text.
Resource Numbered(uint32_t type, ResourceName name, Bytes data) {
  Resource r;
  r.type.id = type;
  r.name = std::move(name);
  r.language = 0x0409;
  r.data = std::move(data);
  return r;
}

// The resource section of an image: its last section's bytes.
Bytes LastSection(const Bytes& image) {
  std::string why;
  const auto pe = ReadPeLayout(image, why);
  // Without this check a count of 0 would wrap around in sectionCount - 1 below.
  if (!pe || pe->sectionCount == 0) return {};
  // Section headers are 40 bytes each, so with five sections the last one starts 160 bytes into
  // the table. In it, offset 20 holds the file position of the section's data and offset 8 its
  // virtual size.
  const size_t header = pe->sectionTable + (pe->sectionCount - 1) * size_t{40};
  const uint64_t raw = Get32(image, header + 20);
  const uint64_t size = Get32(image, header + 8);
  // The position is checked first, so the subtraction cannot wrap. In an image of 1000 bytes, a
  // section at 900 with size 200 exceeds the 100 bytes left and gives an empty result, for which
  // AddFromStub adds no resource seed.
  if (raw > image.size() || size > image.size() - raw) return {};
  return Bytes(image.begin() + static_cast<std::ptrdiff_t>(raw),
               image.begin() + static_cast<std::ptrdiff_t>(raw + size));
}

void AddFromStub(const std::string& label, const Bytes& stub, std::vector<StubSeed>& seeds) {
  // The whole stub becomes a seed before anything in it is parsed, so a file whose resources
  // cannot be read still serves the "pe" target.
  seeds.push_back({"pe", label, stub});
  const Bytes section = LastSection(stub);
  if (!section.empty()) seeds.push_back({"resource", label, section});
  std::string why;
  const auto resources = ReadResources(stub, why);
  if (!resources) return;
  for (const Resource& r : *resources) {
    if (r.type.text.empty() && r.type.id == kResourceVersion)
      seeds.push_back({"version", label + "-" + std::to_string(r.name.id), r.data});
  }
}

}  // namespace

std::vector<StubSeed> StubSeeds(const std::vector<std::filesystem::path>& realStubs,
                                const std::vector<std::filesystem::path>& realIcons) {
  std::vector<StubSeed> seeds;
  // This file is used twice: as a seed of its own and, parsed again below, as the source of the
  // dressed stub's icons.
  const Bytes icon = testsupport::IconFileOf({{16, testsupport::BitmapIconImage(16, 1)},
                                              {32, testsupport::BitmapIconImage(32, 2)},
                                              {256, testsupport::PngIconHeader(256)}});
  seeds.push_back({"icon", "three-images", icon});
  seeds.push_back(
      {"icon", "one-bitmap", testsupport::IconFileOf({{16, testsupport::BitmapIconImage(16, 3)}})});

  VersionInfo info;
  info.fileVersion = info.productVersion = {1, 2, 3, 4};
  info.texts = {{u"CompanyName", u"Harbour Press"}, {u"FileDescription", u"The Lighthouse Cat"}};
  const Bytes version = *BuildVersionResource(info);
  seeds.push_back({"version", "two-texts", version});

  // A stub dressed the way build dresses one: icon, group, a manifest, a named form layout,
  // the version.
  std::string why;
  // The icons get the ids 1, 2 and 3 in the order of the images, and the group is written from the
  // same list with 1 as its first id, so each group entry points at its own icon.
  const auto images = ParseIconFile(icon, why);
  std::vector<Resource> resources;
  for (size_t i = 0; i < images->size(); ++i)
    resources.push_back(
        Numbered(kResourceIcon, {static_cast<uint32_t>(i + 1), {}}, (*images)[i].data));
  resources.push_back(Numbered(kResourceGroupIcon, {1, {}}, GroupIconResource(*images, 1)));
  resources.push_back(Numbered(24, {1, {}}, Bytes{'<', 'a', '/', '>'}));
  // The one resource here named by a text; the others have numbers, so the dressed stub shows the
  // reader both kinds of name.
  resources.push_back(Numbered(10, {0, u"TFMLAUNCHER"}, Bytes{'T', 'P', 'F', '0'}));
  resources.push_back(Numbered(kResourceVersion, {1, {}}, version));
  const auto dressed = ReplaceResources(testsupport::BareStubImage(), resources, why);
  AddFromStub("dressed", *dressed, seeds);
  // The bare stub is added directly and not through AddFromStub, so it gives a seed to the "pe"
  // target alone.
  seeds.push_back({"pe", "bare", testsupport::BareStubImage()});
  seeds.push_back({"resource", "one-icon", testsupport::SharedResourceTree(1, 1, 64)});

  for (size_t i = 0; i < realStubs.size(); ++i) {
    // The index keeps files of the same name from different folders apart, as in real-0-a.exe and
    // real-1-a.exe. The seed writer uses these names as file names, where equal ones within a
    // target would overwrite each other.
    AddFromStub("real-" + std::to_string(i) + "-" + realStubs[i].filename().string(),
                ReadWholeFile(realStubs[i], kMaxRealFile), seeds);
  }
  for (size_t i = 0; i < realIcons.size(); ++i) {
    seeds.push_back({"icon", "real-" + std::to_string(i) + "-" + realIcons[i].filename().string(),
                     ReadWholeFile(realIcons[i], kMaxRealFile)});
  }
  return seeds;
}

}  // namespace bookpack::fuzzing
