// A violation is a broken promise; a refusal (nullopt with a reason) is the reader's right.
#include "fuzz/stub/StubChecks.h"

#include <algorithm>
#include <tuple>

#include "tests/support/StubImages.h"
#include "tools/bookpack/io/ByteSources.h"
#include "tools/bookpack/package/Signature.h"
#include "tools/bookpack/pe/IconFile.h"
#include "tools/bookpack/pe/PeResources.h"
#include "tools/bookpack/pe/VersionResource.h"
#include "tools/bookpack/stub/LauncherStub.h"
#include "tools/bookpack/stub/StubDressing.h"

namespace bookpack::fuzzing {
namespace {

// Each resource counts in full, even when several were read from the same bytes: two resources of
// 4096 bytes give 8192. That is what lets CheckResources notice data handed out more often than
// the image holds it.
size_t DataBytes(const std::vector<Resource>& resources) {
  size_t sum = 0;
  for (const Resource& r : resources) sum += r.data.size();
  return sum;
}

// The tuple refers to r's own fields, so it must not outlive r. SameResources both sorts and
// compares by it: a field left out here would be ignored in the round trip.
auto Fields(const Resource& r) { return std::tie(r.type, r.name, r.language, r.codePage, r.data); }

// The same resources, whatever their order.
bool SameResources(std::vector<Resource> a, std::vector<Resource> b) {
  // The order covers the same fields as the comparison, so equal resources, duplicates included,
  // end up at the same positions in both lists. The vectors are the function's own copies, and
  // std::equal with both ends given returns false when the lengths differ.
  const auto before = [](const Resource& x, const Resource& y) { return Fields(x) < Fields(y); };
  std::sort(a.begin(), a.end(), before);
  std::sort(b.begin(), b.end(), before);
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Resource& x, const Resource& y) { return Fields(x) == Fields(y); });
}

// Resources read from image: no more data than the image holds, and a rewrite with them
// reads back as the same resources.
void CheckResources(const Bytes& image, Violations& out) {
  std::string why;
  const auto resources = ReadResources(image, why);
  // A refusal ends the check here and counts as a violation only when why is still empty.
  if (!resources) {
    if (why.empty()) out.push_back("resources refused without a reason");
    return;
  }
  if (DataBytes(*resources) > image.size()) {
    out.push_back("the resources' data take " + std::to_string(DataBytes(*resources)) +
                  " bytes of an image of " + std::to_string(image.size()));
  }
  if (resources->size() > kMaxResources) out.push_back("more resources read than the bound");
  // The image is rewritten with the very resources just read from it, so reading the result again
  // must give the same set. The order may change, as SameResources sorts first.
  const auto rewritten = ReplaceResources(image, *resources, why);
  if (!rewritten) return;  // a stub that cannot be rewritten says so
  const auto again = ReadResources(*rewritten, why);
  if (!again) {
    out.push_back("a rewritten section does not read back: " + why);
  } else if (!SameResources(*again, *resources)) {
    out.push_back("a rewritten section reads back other resources");
  }
  std::string dressingWhy;
  // This runs even when the read-back above has already failed, so one input can report several
  // violations. Its own string keeps the reason apart from the one in why.
  if (!DressingResources(*rewritten, dressingWhy)) {
    out.push_back("the dressing of a rewritten section is refused: " + dressingWhy);
  }
}

}  // namespace

Violations CheckResourceSection(Input section) {
  Violations out;
  // Only the section comes from the input; the headers around it are those of the test stub, so
  // mutations are spent on the resource tree and not on the PE headers.
  const Bytes image = testsupport::StubWithResourceSection(Bytes(section.begin(), section.end()));
  CheckResources(image, out);
  // The summary is taken from the image as given, also when CheckResources saw its resources
  // refused. The count in an icon group is a 16-bit field, hence the limit of 0xFFFF images.
  const DressingSummary look = SummariseDressing(image);
  if (look.images.size() > 0xFFFF) out.push_back("an icon group of more images than it can list");
  return out;
}

// Parses the file, holds the images to their bounds, then writes a group for them and parses that
// again, comparing the two lists position by position.
Violations CheckIconFile(Input file) {
  Violations out;
  std::string why;
  const auto images = ParseIconFile(file, why);
  if (!images) {
    if (why.empty()) out.push_back("icon file refused without a reason");
    return out;
  }
  size_t bytes = 0;
  for (const IconImage& image : *images) {
    bytes += image.data.size();
    // An icon directory stores a side of 256 as the byte 0, so a parsed image must show 256 there
    // and never 0.
    if (image.width == 0 || image.width > 256 || image.height == 0 || image.height > 256)
      out.push_back("an image of " + std::to_string(image.width) + "x" +
                    std::to_string(image.height) + " accepted");
  }
  // Images that share data count separately. Two entries over the same 1000 bytes, in a file of 6
  // + 2 * 16 + 1000 = 1038 bytes, would add up to 2000 and be reported.
  if (bytes > file.size()) out.push_back("the images take more bytes than the file");
  if (images->size() > kMaxIconImages) out.push_back("more images than the bound");
  // The second argument is the first id: three images must be listed with the ids 1, 2 and 3,
  // which the loop below checks as i + 1.
  const auto group = ParseGroupIcon(GroupIconResource(*images, 1));
  if (!group || group->size() != images->size()) {
    out.push_back("the group written for the images does not list them");
    // The loop below uses the group's index for the images too, so it may run only when both have
    // the same length.
    return out;
  }
  for (size_t i = 0; i < group->size(); ++i) {
    const GroupIconEntry& e = (*group)[i];
    const IconImage& image = (*images)[i];
    if (e.width != image.width || e.height != image.height || e.bitCount != image.bitCount ||
        e.id != i + 1)
      out.push_back("the group lists image " + std::to_string(i + 1) + " otherwise");
  }
  return out;
}

Violations CheckVersionResource(Input resource) {
  Violations out;
  std::string why;
  const auto info = ParseVersionResource(Bytes(resource.begin(), resource.end()), why);
  if (!info) {
    if (why.empty()) out.push_back("version resource refused without a reason");
    return out;
  }
  size_t characters = 0;
  for (const auto& [key, value] : info->texts) characters += key.size() + value.size();
  // Texts are UTF-16, two bytes to a character. "CompanyName" with "Harbour Press" is 11 + 13 = 24
  // characters, so a resource that yields them must have at least 48 bytes.
  if (characters * 2 > resource.size()) out.push_back("more text read than the resource holds");
  const auto built = BuildVersionResource(*info);
  if (!built) return out;  // texts too long for one block: refused
  const auto again = ParseVersionResource(*built, why);
  if (!again) {
    // The parsed values are compared, not the bytes, so the written resource may be laid out
    // differently from the input as long as it says the same.
    out.push_back("a version resource written from one read does not read: " + why);
  } else if (again->fileVersion != info->fileVersion ||
             again->productVersion != info->productVersion || again->fixedRest != info->fixedRest ||
             again->texts != info->texts || again->language != info->language ||
             again->codePage != info->codePage) {
    out.push_back("a version resource written from one read reads otherwise");
  }
  return out;
}

Violations CheckExecutable(Input image) {
  Violations out;
  const Bytes bytes(image.begin(), image.end());
  BytesSource source(bytes);
  std::string why;
  // The bytes are read as they stand, without a stub around them. The launcher checks need parsed
  // headers and run only when these were accepted; the signature search and the resource checks
  // below run either way.
  const auto pe = ReadPeImage(source, why, source.Size());
  if (pe) {
    (void)LauncherProblem(source, &*pe, why);
    (void)LauncherFingerprint(source, *pe, source.Size());
  } else if (why.empty()) {
    out.push_back("an executable refused without a reason");
  }
  (void)FindSignature(source);
  CheckResources(bytes, out);
  (void)SummariseDressing(bytes);
  return out;
}

}  // namespace bookpack::fuzzing
