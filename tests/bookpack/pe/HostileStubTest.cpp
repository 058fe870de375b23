// The stub's readers against the shapes an attacker who writes a book or a stub would give
// them: resource directories whose entries share a directory or a data entry, data shared
// between resources, nesting past three levels, counts and sizes that wrap, a section whose
// data begins inside the headers, version resources whose lengths lie and icon files whose
// images share bytes. Each is refused with the reason, and the heap the refusal takes grows
// with the input and no faster (its peak is measured; the times are the fuzzer's concern).
#include <functional>

#include <gtest/gtest.h>

#include "tests/bookpack/ExpectedPackage.h"
#include "tests/bookpack/pe/HostileStubs.h"
#include "tests/support/HeapPeak.h"
#include "tests/support/IconFiles.h"
#include "tests/support/StubImages.h"
#include "tools/bookpack/pe/IconFile.h"
#include "tools/bookpack/pe/PeResources.h"
#include "tools/bookpack/pe/VersionResource.h"
#include "tools/bookpack/stub/StubDressing.h"

namespace bookpack::testing {
namespace {

using testsupport::AppendResourceDirectory;
using testsupport::SharedResourceTree;
using testsupport::StorePe16;
using testsupport::StorePe32;
using testsupport::StubWithResourceSection;

const fs::path kTool = BOOKPACK_EXE;
constexpr uint32_t kSubdirectory = 0x80000000u;

// One type, one name, `languages` languages, each its own data entry of `dataSize` bytes
// (all at one block when shareData).
Bytes LanguagesTree(size_t languages, size_t dataSize, bool shareData) {
  const uint32_t languageDir = 24 + 24;
  const auto entries = static_cast<uint32_t>(languageDir + 16 + 8 * languages);
  const auto data = static_cast<uint32_t>(entries + 16 * languages);
  Bytes out;
  AppendResourceDirectory(out, {{10, kSubdirectory | 24}});
  AppendResourceDirectory(out, {{1, kSubdirectory | languageDir}});
  std::vector<std::pair<uint32_t, uint32_t>> list;
  for (size_t i = 0; i < languages; ++i)
    list.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(entries + 16 * i));
  AppendResourceDirectory(out, list);
  out.resize(data + (shareData ? 1 : languages) * dataSize, 0);
  for (size_t i = 0; i < languages; ++i) {
    const size_t at = entries + 16 * i;
    StorePe32(
        out, at,
        testsupport::kStubResourceRva + data + static_cast<uint32_t>(shareData ? 0 : i * dataSize));
    StorePe32(out, at + 4, static_cast<uint32_t>(dataSize));
  }
  return out;
}

// The sound tree with one field changed.
Bytes Changed(Bytes section, size_t at, uint32_t value) {
  StorePe32(section, at, value);
  return section;
}

// A tree whose one name is a string of `length` characters.
Bytes NamedTree(size_t length) {
  const auto entry = static_cast<uint32_t>((72 + 2 + 2 * length + 3) / 4 * 4);
  Bytes out;
  AppendResourceDirectory(out, {{10, kSubdirectory | 24}});
  AppendResourceDirectory(out, {{kSubdirectory | 72, kSubdirectory | 48}});
  AppendResourceDirectory(out, {{0x0409, entry}});
  out.resize(72 + 2 + 2 * length, 'n');
  StorePe16(out, 72, static_cast<uint32_t>(length));
  out.resize(entry + 16, 0);
  StorePe32(out, entry, testsupport::kStubResourceRva);
  return out;
}

struct Shape {
  std::string label;
  std::function<Bytes(size_t scale)> make;  // the shape at a scale of 1 or 16
  std::string reason;
};

// The shape at both scales is refused with its reason, in heap near the input's size that
// grows with it: 16 times the input takes at most 40 times the heap (a linear reader's grows
// about 16 times, one that copies per reference about 256 times).
void ExpectRefusedInBoundedHeap(const Shape& shape,
                                const std::function<bool(const Bytes&, std::string&)>& read,
                                int64_t heapPerInputByte) {
  SCOPED_TRACE(shape.label);
  ASSERT_TRUE(testsupport::HeapMeasured()) << "the host tests run under AddressSanitizer";
  int64_t peaks[2] = {};
  for (const size_t scale : {size_t{1}, size_t{16}}) {
    const Bytes input = shape.make(scale);
    std::string why;
    testsupport::HeapPeakMeter meter;
    EXPECT_FALSE(read(input, why)) << "accepted at scale " << scale;
    peaks[scale == 1 ? 0 : 1] = meter.Peak();
    EXPECT_NE(why.find(shape.reason), std::string::npos) << why;
    EXPECT_LE(meter.Peak(), static_cast<int64_t>(input.size()) * heapPerInputByte + (1 << 20))
        << "at scale " << scale;
  }
  EXPECT_LE(peaks[1], 40 * std::max<int64_t>(peaks[0], 1 << 16))
      << "a 16 times larger shape took " << peaks[1] << " bytes, the small one " << peaks[0];
}

std::vector<Shape> HostileTrees() {
  const Bytes sound = SharedResourceTree(1, 1, 64);
  return {
      {"names sharing one language directory",
       [](size_t s) { return StubWithResourceSection(SharedResourceTree(250 * s, 1, 64)); },
       "has a resource section whose directories point at one entry (at 0x"},
      {"languages sharing one data entry",
       [](size_t s) { return StubWithResourceSection(SharedResourceTree(1, 250 * s, 64)); },
       "directories point at one entry"},
      {"the 4,000 by 4,000 square",
       [](size_t s) { return StubWithResourceSection(SharedResourceTree(250 * s, 250 * s, 64)); },
       "directories point at one entry"},
      {"69 names on one block",
       [](size_t s) { return StubWithResourceSection(SharedResourceTree(69, 1, 16384 * s)); },
       "69 times"},
      {"data entries sharing one block",
       [](size_t s) { return StubWithResourceSection(LanguagesTree(8, 16384 * s, true)); },
       "has resources whose data overlap (two of them share the bytes at 0x"},
      {"more resources than the bound",
       [](size_t s) { return StubWithResourceSection(LanguagesTree(4097 + s, 0, false)); },
       "has more than 4096 resources"},
      {"more directory entries than the bound",
       [](size_t s) { return StubWithResourceSection(SharedResourceTree(16384 + s, 0, 0)); },
       "has resource directories of more than 16384 entries together"},
      {"a name longer than the bound",
       [](size_t s) { return StubWithResourceSection(NamedTree(1024 + s)); }, "characters (at 0x"},
      {"a language directory where data belongs (a fourth level)",
       [sound](size_t) {
         return StubWithResourceSection(Changed(sound, 48 + 20, kSubdirectory | 72));
       },
       "not three levels deep"},
      {"the root as its own child",
       [sound](size_t) { return StubWithResourceSection(Changed(sound, 16 + 4, kSubdirectory)); },
       "point at one entry (at 0x400) 2 times"},
      {"a data size that wraps",
       [sound](size_t) { return StubWithResourceSection(Changed(sound, 72 + 4, 0xFFFFFFF8u)); },
       "has a resource whose data lies outside the file"},
      {"a data address that wraps",
       [sound](size_t) { return StubWithResourceSection(Changed(sound, 72, 0xFFFFFFF0u)); },
       "has a resource whose data lies outside the file"},
      {"a directory offset that wraps",
       [sound](size_t) {
         return StubWithResourceSection(Changed(sound, 16 + 4, kSubdirectory | 0x7FFFFFF8u));
       },
       "has a resource directory outside its resource section"},
      {"the section's data at file offset 0", [](size_t) { return ResourcesAtFileOffsetZero(); },
       "has a section whose data begins at file offset 0x0, inside its headers"},
  };
}

TEST(HostileStubTest, EveryShapeIsRefusedWithItsReasonInHeapThatGrowsWithTheInput) {
  // Refusing takes bookkeeping per entry, never a copy per reference.
  for (const Shape& shape : HostileTrees()) {
    ExpectRefusedInBoundedHeap(
        shape, [](const Bytes& stub, std::string& why) { return !!ReadResources(stub, why); }, 4);
  }
}

TEST(HostileStubTest, TheMeterSeesACopyAndTheSoundTreeIsReadWhole) {
  // What the bounds above are measured by: a sound resource of 1 MiB is copied once.
  const Bytes stub = StubWithResourceSection(SharedResourceTree(1, 1, 1 << 20));
  std::string why;
  testsupport::HeapPeakMeter meter;
  const auto resources = ReadResources(stub, why);
  ASSERT_TRUE(resources) << why;
  EXPECT_GE(meter.Peak(), 1 << 20);
  ASSERT_EQ(resources->size(), 1u);
  EXPECT_EQ((*resources)[0].type.id, 3u);
  EXPECT_EQ((*resources)[0].data.size(), size_t{1} << 20);
  EXPECT_EQ((*resources)[0].data[7], 49);
  // 4096 resources, the bound, are read.
  EXPECT_TRUE(ReadResources(StubWithResourceSection(LanguagesTree(4096, 8, false)), why)) << why;
}

TEST(HostileStubTest, ARewriteIsBoundedAndNeverWritesOutsideItsFile) {
  std::string why;
  // Resources whose sizes sum past the section's bound (a 32-bit sum of 69 copies of 60 MiB
  // wrapped, and the copy ran past the buffer).
  std::vector<Resource> large(2);
  for (Resource& r : large) {
    r.type.id = 10;
    r.data.assign(size_t{33} << 20, 0x5A);
  }
  large[1].name.id = 1;
  EXPECT_FALSE(ReplaceResources(testsupport::BareStubImage(), large, why));
  EXPECT_NE(why.find("would get a resource section of more than 67108864 bytes"), std::string::npos)
      << why;
  std::vector<Resource> many(kMaxResources + 1);
  for (size_t i = 0; i < many.size(); ++i) many[i].name.id = static_cast<uint32_t>(i);
  EXPECT_FALSE(ReplaceResources(testsupport::BareStubImage(), many, why));
  EXPECT_NE(why.find("would hold 4097 resources"), std::string::npos) << why;
  // A resource section placed over the headers, with no bytes of its own.
  Bytes overHeaders = testsupport::BareStubImage();
  overHeaders.resize(testsupport::kStubResourceRaw);
  StorePe32(overHeaders, testsupport::kStubSections + 40 + 16, 0);
  StorePe32(overHeaders, testsupport::kStubSections + 40 + 20, 0);
  StorePe32(overHeaders, testsupport::kStubOptional + 36, testsupport::kStubResourceRaw);
  EXPECT_FALSE(ReplaceResources(overHeaders, {}, why));
  EXPECT_NE(why.find("inside its headers"), std::string::npos) << why;
  // A data directory past an optional header too short to hold it.
  Bytes shortOptional = testsupport::BareStubImage();
  StorePe16(shortOptional, testsupport::kStubOptional, 0x20B);
  StorePe16(shortOptional, testsupport::kStubPe + 20, 100);
  EXPECT_FALSE(ReadResources(shortOptional, why));
  EXPECT_NE(why.find("cut short"), std::string::npos) << why;
}

TEST(HostileStubTest, AnEmptyResourceWhereItsSectionEndsIsReadAndRewrittenWhole) {
  std::string why;
  // A linker's section of exactly 512 bytes, its one resource empty and placed at its end.
  Bytes atEnd = SharedResourceTree(1, 1, 0);
  atEnd.resize(testsupport::kStubFileAlignment, 0);
  atEnd = Changed(atEnd, 72, testsupport::kStubResourceRva + testsupport::kStubFileAlignment);
  const auto read = ReadResources(StubWithResourceSection(atEnd), why);
  ASSERT_TRUE(read) << why;
  ASSERT_EQ(read->size(), 1u);
  EXPECT_TRUE((*read)[0].data.empty());
  // A resource of every length up to the file alignment, then an empty one: one of these
  // rewrites ends on the alignment, its empty resource where the section's bytes end (a
  // stub with an empty manifest, once dressed, was refused by list and verify).
  for (size_t length = 0; length < testsupport::kStubFileAlignment; ++length) {
    SCOPED_TRACE("a first resource of " + std::to_string(length) + " bytes");
    std::vector<Resource> resources(2);
    resources[0].type.id = 10;
    resources[0].data.assign(length, 0x5A);
    resources[1].type.id = 24;
    const auto rewritten = ReplaceResources(testsupport::BareStubImage(), resources, why);
    ASSERT_TRUE(rewritten) << why;
    const auto again = ReadResources(*rewritten, why);
    ASSERT_TRUE(again) << why;
    ASSERT_EQ(again->size(), 2u);
    EXPECT_EQ((*again)[0].data, resources[0].data);
    EXPECT_EQ((*again)[1].type.id, 24u);
    EXPECT_TRUE((*again)[1].data.empty());
  }
}

// ---- version resources -------------------------------------------------------------------

Bytes VersionBlock(uint32_t length, uint32_t valueLength, uint32_t type, size_t size) {
  Bytes out(size, 0);
  StorePe16(out, 0, length);
  StorePe16(out, 2, valueLength);
  StorePe16(out, 4, type);
  const std::string key = "VS_VERSION_INFO";
  for (size_t i = 0; i < key.size() && 6 + i * 2 + 1 < size; ++i)
    out[6 + i * 2] = static_cast<unsigned char>(key[i]);
  return out;
}

TEST(HostileStubTest, VersionResourcesWhoseLengthsLieAreRefused) {
  VersionInfo info;
  info.texts = {{u"FileDescription", u"A book"}};
  const Bytes sound = *BuildVersionResource(info);
  Bytes childPastParent = sound;
  StorePe16(childPastParent, 92, 0xFFF0);  // the StringFileInfo block's length
  Bytes textPastEnd = sound;
  StorePe16(textPastEnd, sound.size() - 36 + 2, 0x7FFF);  // the translation's value length
  struct Case {
    std::string label;
    Bytes resource;
    std::string reason;
  };
  const std::vector<Case> cases = {
      // The root a text node whose value length (52) runs past its 40 bytes: the fixed block
      // was read past the end.
      {"a 40-byte text root claiming 52", VersionBlock(40, 52, 1, 40), "without its VS_VERSION"},
      {"a binary root claiming 52 in 40", VersionBlock(40, 52, 0, 40), "runs past its end"},
      {"a root longer than the resource", VersionBlock(0xFFFF, 52, 0, 200), "leaves its parent"},
      {"a key without its terminator", Bytes(VersionBlock(12, 0, 0, 12)), "without its terminator"},
      {"a child longer than its parent", childPastParent, "leaves its parent"},
      {"a binary value past its block", textPastEnd, "runs past its end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string why;
    EXPECT_FALSE(ParseVersionResource(c.resource, why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  std::string why;
  EXPECT_TRUE(ParseVersionResource(sound, why)) << why;
}

// ---- icon files --------------------------------------------------------------------------

// An icon file whose `count` entries all list one PNG of `size` bytes.
Bytes SharedPngIcon(size_t count, size_t size) {
  Bytes png = testsupport::PngIconHeader(256);
  png.resize(size, 0);
  Bytes out = testsupport::IconFileOf({{256, png}});
  StorePe16(out, 4, static_cast<uint32_t>(count));
  const Bytes entry(out.begin() + 6, out.begin() + 22);
  out.erase(out.begin() + 6, out.begin() + 22);
  const auto offset = static_cast<uint32_t>(6 + 16 * count);
  for (size_t i = 0; i < count; ++i) {
    out.insert(out.begin() + 6 + static_cast<std::ptrdiff_t>(16 * i), entry.begin(), entry.end());
    StorePe32(out, 6 + 16 * i + 12, offset);
  }
  return out;
}

TEST(HostileStubTest, IconFilesWhoseImagesShareBytesOrPassTheBoundsAreRefused) {
  const std::vector<Shape> shapes = {
      {"65 entries on one PNG", [](size_t s) { return SharedPngIcon(65, 65536 * s); },
       "image 1 of 65 and image 2 share the bytes at offset 1046"},
      {"more images than the bound", [](size_t s) { return SharedPngIcon(256 + s, 64); },
       "images; an icon file holds at most 256"},
      {"larger than the bound", [](size_t s) { return SharedPngIcon(1, (size_t{16} << 20) + s); },
       "an icon file holds at most 16777216 (16 MiB)"},
  };
  for (const Shape& shape : shapes) {
    ExpectRefusedInBoundedHeap(
        shape, [](const Bytes& file, std::string& why) { return !!ParseIconFile(file, why); }, 1);
  }
}

// ---- the tool ----------------------------------------------------------------------------

class HostileBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBook(scratch_ / "book", FixtureBook());
    fs::create_directories(scratch_ / "out");
  }
  ToolResult Run(std::vector<std::string> args) { return RunTool(kTool, args, scratch_); }
  // A book built on this stub as it is (no dressing reads its resources).
  fs::path BookOn(const Bytes& stub, const std::string& name) {
    WriteBytes(scratch_ / (name + "-stub.exe"), stub);
    const fs::path book = scratch_ / (name + ".exe");
    const ToolResult built =
        Run({"build", (scratch_ / "book").string(), "--main", "index.html", "--launcher",
             (scratch_ / (name + "-stub.exe")).string(), "-o", book.string()});
    EXPECT_EQ(built.exitCode, 0) << built.err;
    return book;
  }
  ScratchFolder scratch_;
};

TEST_F(HostileBookTest, ListVerifyAndBuildRefuseAHostileStubAndNameTheReason) {
  for (const HostileStub& c : HostileStubsForTheTool()) {
    SCOPED_TRACE(c.label);
    const fs::path book = BookOn(c.stub, "hostile");
    const ToolResult list = Run({"list", book.string()});
    EXPECT_EQ(list.exitCode, 1) << list.err;
    EXPECT_NE(list.err.find("error: launcher: the launcher part " + c.reason), std::string::npos)
        << list.err;
    EXPECT_NE(list.err.find(book.string() + " is not a package the launcher would accept"),
              std::string::npos)
        << list.err;
    const ToolResult verify = Run({"verify", book.string()});
    EXPECT_EQ(verify.exitCode, 1) << verify.out;
    EXPECT_NE(
        verify.out.find("error: launcher: the 32-bit launcher in front of the package " + c.reason),
        std::string::npos)
        << verify.out;
    const fs::path output = scratch_ / "out" / "dressed.exe";
    const ToolResult dressed =
        Run({"build", (scratch_ / "book").string(), "--main", "index.html", "--launcher",
             (scratch_ / "hostile-stub.exe").string(), "--title", "A", "-o", output.string()});
    EXPECT_EQ(dressed.exitCode, 1) << dressed.err;
    EXPECT_NE(dressed.err.find("hostile-stub.exe cannot be given the book's icon and texts: it " +
                               c.reason),
              std::string::npos)
        << dressed.err;
    EXPECT_TRUE(Listing(scratch_ / "out").empty());
  }
  WriteBytes(scratch_ / "shared.ico", SharedPngIcon(65, 1 << 20));
  WriteBytes(scratch_ / "plain-stub.exe", StubWithResourceSection(SharedResourceTree(1, 1, 64)));
  const ToolResult icon =
      Run({"build", (scratch_ / "book").string(), "--main", "index.html", "--icon",
           (scratch_ / "shared.ico").string(), "--launcher", (scratch_ / "plain-stub.exe").string(),
           "-o", (scratch_ / "out" / "icon.exe").string()});
  EXPECT_EQ(icon.exitCode, 1) << icon.err;
  EXPECT_NE(icon.err.find((scratch_ / "shared.ico").string() +
                          ": the icon file image 1 of 65 and image 2 share the bytes"),
            std::string::npos)
      << icon.err;
  EXPECT_TRUE(Listing(scratch_ / "out").empty());
}

}  // namespace
}  // namespace bookpack::testing
