// Giving a book its own icon and version texts: the icon file's checks, the version resource,
// the rewritten resource section and headers, and the library's build, list and verify of a
// dressed book.
// The stub here is a small PE image laid out by hand with its resources last, as the
// launcher is linked; the Windows end-to-end test runs dressed copies of the real launcher.
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "tests/bookpack/ExpectedPackage.h"
#include "tests/bookpack/RecordingObserver.h"
#include "tests/bookpack/stub/DressableStub.h"
#include "tests/support/IconFiles.h"
#include "tests/support/StubImages.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/io/TextConversion.h"
#include "tools/bookpack/operations/BuildBook.h"
#include "tools/bookpack/operations/ListBook.h"
#include "tools/bookpack/operations/VerifyBook.h"
#include "tools/bookpack/pe/IconFile.h"
#include "tools/bookpack/pe/PeResources.h"
#include "tools/bookpack/pe/VersionResource.h"
#include "tools/bookpack/stub/StubDressing.h"

namespace bookpack::testing {
namespace {

using book::testing::ToBytes;

// The header tests below read and patch the PE image by absolute file offset, as these two bases
// plus a field's offset, so they hold only for the layout that the stub helpers produce.
constexpr size_t kOptional = testsupport::kStubOptional;
constexpr size_t kSections = testsupport::kStubSections;
constexpr uint32_t kFileAlignment = testsupport::kStubFileAlignment;
constexpr uint32_t kSectionAlignment = testsupport::kStubSectionAlignment;

// Reads a little-endian 32-bit value. The top byte is widened to unsigned before its shift, since
// a byte of 0x80 or more shifted by 24 would reach the sign bit of an int. There is no bounds
// check: at + 3 must lie inside the buffer.
uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
using testsupport::StorePe16;
using testsupport::StorePe32;

// With true the image has another section behind its resources, the layout that a rewrite refuses;
// the default keeps the resource section last.
Bytes BareImage(bool resourcesFirst = false) { return testsupport::BareStubImage(resourcesFirst); }

Bytes BitmapImage(uint32_t size, uint32_t seed) { return testsupport::BitmapIconImage(size, seed); }
Bytes PngImage(uint32_t size) { return testsupport::PngIconHeader(size); }
Bytes IconFileOf(const std::vector<testsupport::IconFileImage>& images) {
  return testsupport::IconFileOf(images);
}

// Returns the first resource of a numbered type, or null when there is none. A type given by name
// is passed over, whatever its id field holds. The pointer points into the list, so the list must
// outlive it.
const Resource* Find(const std::vector<Resource>& list, uint32_t type) {
  for (const Resource& r : list) {
    if (r.type.text.empty() && r.type.id == type) return &r;
  }
  return nullptr;
}

// Gives each test a scratch folder with the publisher's icon in book.ico, and a stub in memory
// that can be dressed.
class DressingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(scratch_ / "book.ico", PublisherIcon());
    // If the stub cannot be built, DressableStub records a failure and returns no bytes, so a
    // broken fixture shows up first as that failure and then as refusals in the tests.
    stub_ = DressableStub();
  }
  ScratchFolder scratch_;
  Bytes stub_;
};

// ---- the rewritten executable ---------------------------------------------------------

TEST_F(DressingTest, ReplacesTheIconAndVersionAndKeepsEveryOtherResource) {
  // The file name argument serves the text of a refusal; the stub's bytes come from memory, and no
  // stub.exe exists in the scratch folder.
  const Bytes dressed =
      DressStub(stub_, PrepareDressing(AllOptions(scratch_ / "book.ico")), "stub.exe");
  std::string why;
  const auto before = ReadResources(stub_, why);
  const auto after = ReadResources(dressed, why);
  ASSERT_TRUE(before && after) << why;
  for (const Resource& r : *before) {
    // A dressing with all options replaces these three kinds, so they are left out here and
    // checked one by one further down.
    if (r.type.id == kResourceIcon || r.type.id == kResourceGroupIcon ||
        r.type.id == kResourceVersion)
      continue;
    // Resources are matched by type, name and language together and not by position, so the
    // rewrite may order them differently as long as each one is still there with the same data.
    const auto same = std::find_if(after->begin(), after->end(), [&](const Resource& a) {
      return a.type == r.type && a.name == r.name && a.language == r.language;
    });
    ASSERT_NE(same, after->end()) << "resource of type " << r.type.id << " lost";
    EXPECT_EQ(same->data, r.data) << "resource of type " << r.type.id << " changed";
  }
  // The publisher's three images, numbered 1 to 3, listed by a group under the stub's id.
  std::vector<Bytes> icons;
  // The images are collected in the order the reader returns them and compared with the icon file
  // index by index, so the numbering has to follow the file's order.
  for (const Resource& r : *after) {
    if (r.type.id == kResourceIcon) icons.push_back(r.data);
  }
  const auto images = ParseIconFile(PublisherIcon(), why);
  ASSERT_EQ(icons.size(), images->size());
  for (size_t i = 0; i < icons.size(); ++i) EXPECT_EQ(icons[i], (*images)[i].data) << i;
  const auto group = ParseGroupIcon(Find(*after, kResourceGroupIcon)->data);
  ASSERT_TRUE(group);
  ASSERT_EQ(group->size(), 3u);
  // An icon directory keeps a width in one byte, where 256 is written as 0; the parser has to hand
  // back 256.
  EXPECT_EQ((*group)[2].width, 256u);
  // The id in a group entry is what ties it to its icon resource, so the third entry has to name
  // icon 3.
  EXPECT_EQ((*group)[2].id, 3u);
  // The stub's group had id 1, and the new group takes its place under that id instead of being
  // added beside it.
  EXPECT_EQ(Find(*after, kResourceGroupIcon)->name.id, 1u);

  const auto version = ParseVersionResource(Find(*after, kResourceVersion)->data, why);
  ASSERT_TRUE(version) << why;
  // The option was "2.1.7": the fourth number, which was not given, becomes 0 in the numeric
  // versions, while the FileVersion text below keeps the three parts as typed.
  const std::array<uint16_t, 4> expected{2, 1, 7, 0};
  EXPECT_EQ(version->fileVersion, expected);
  EXPECT_EQ(version->productVersion, expected);
  EXPECT_EQ(Utf8FromUtf16(*version->Text(U16("FileDescription"))), *AllOptions("").title);
  // The one title fills two texts. The stub has a FileDescription but no ProductName, so this
  // covers both replacing a text and adding a new one.
  EXPECT_EQ(Utf8FromUtf16(*version->Text(U16("ProductName"))), *AllOptions("").title);
  EXPECT_EQ(Utf8FromUtf16(*version->Text(U16("CompanyName"))), "Harbour Press");
  EXPECT_EQ(Utf8FromUtf16(*version->Text(U16("LegalCopyright"))), *AllOptions("").copyright);
  EXPECT_EQ(Utf8FromUtf16(*version->Text(U16("FileVersion"))), "2.1.7");
  EXPECT_EQ(version->language, 0x0409);
  EXPECT_EQ(version->codePage, 1200);
}

TEST_F(DressingTest, HeadersDescribeTheNewSectionAndNothingInFrontOfItMoves) {
  const Bytes dressed =
      DressStub(stub_, PrepareDressing(AllOptions(scratch_ / "book.ico")), "stub.exe");
  // Section headers are 40 bytes long, so this is the second one, the resource section's. In it,
  // +8 is the virtual size, +16 the size in the file and +20 the offset in the file.
  const size_t rsrc = kSections + 40;
  const uint32_t rawOffset = Get32(dressed, rsrc + 20);
  const uint32_t virtualSize = Get32(dressed, rsrc + 8);
  const uint32_t rawSize = Get32(dressed, rsrc + 16);
  EXPECT_EQ(rawOffset, Get32(stub_, rsrc + 20));
  // The virtual size is the unpadded length and the raw size is that length padded to the file
  // alignment. With an alignment of 512, 1300 bytes of resources would give a virtual size of 1300
  // and a raw size of 1536.
  EXPECT_EQ(rawSize % kFileAlignment, 0u);
  // The file has to end exactly where the resource section does, because bytes behind it would
  // make the result a stub that can't be dressed.
  EXPECT_EQ(dressed.size(), size_t{rawOffset} + rawSize);
  EXPECT_GE(rawSize, virtualSize);
  // In a 32-bit optional header the data directories start at +96 with 8 bytes each. The resource
  // directory is the third, at +112, and its size field is at +116.
  EXPECT_EQ(Get32(dressed, kOptional + 96 + 20), virtualSize) << "resource directory size";
  // The resource section is loaded at 0x2000 and is the last one, so its end, rounded up to the
  // section alignment, is the image size. With an alignment of 0x1000, a virtual size of 0x1234
  // ends at 0x3234 and gives 0x4000.
  EXPECT_EQ(Get32(dressed, kOptional + 56),
            (0x2000 + virtualSize + kSectionAlignment - 1) / kSectionAlignment * kSectionAlignment)
      << "image size";
  // The field is a sum over sections, so the old raw size goes out and the new one comes in, which
  // leaves what the other sections contribute as it was.
  EXPECT_EQ(Get32(dressed, kOptional + 8),
            Get32(stub_, kOptional + 8) - Get32(stub_, rsrc + 16) + rawSize)
      << "initialised data size";
  // The checksum can't cover its own field, so the function is told where that field is. It has to
  // be computed after the other header changes, or it would describe an earlier state of the file.
  EXPECT_EQ(Get32(dressed, kOptional + 64), PeChecksum(dressed, kOptional + 64));
  EXPECT_NE(Get32(dressed, kOptional + 64), Get32(stub_, kOptional + 64));
  // Everything in front of the resource section but these header fields is the stub's.
  Bytes front(dressed.begin(), dressed.begin() + rawOffset);
  Bytes original(stub_.begin(), stub_.begin() + rawOffset);
  // These six fields are blanked in both copies so that the comparison covers the rest. The
  // section's address and file offset are not among them, so a rewrite that moved the section
  // would fail here.
  for (size_t field :
       {kOptional + 8, kOptional + 56, kOptional + 64, kOptional + 96 + 20, rsrc + 8, rsrc + 16}) {
    StorePe32(front, field, 0);
    StorePe32(original, field, 0);
  }
  EXPECT_EQ(front, original);
}

// Dresses once with just a title and once with just an icon, and compares each result with the
// stub to show that the options don't affect each other.
TEST_F(DressingTest, OnlyWhatIsGivenChanges) {
  DressingOptions titleOnly;
  titleOnly.title = "Only a title";
  const Bytes dressed = DressStub(stub_, PrepareDressing(titleOnly), "stub.exe");
  std::string why;
  const auto before = ReadResources(stub_, why);
  const auto after = ReadResources(dressed, why);
  EXPECT_EQ(Find(*after, kResourceIcon)->data, Find(*before, kResourceIcon)->data);
  EXPECT_EQ(Find(*after, kResourceGroupIcon)->data, Find(*before, kResourceGroupIcon)->data);
  const auto version = ParseVersionResource(Find(*after, kResourceVersion)->data, why);
  ASSERT_TRUE(version) << why;
  EXPECT_EQ(Utf8FromUtf16(*version->Text(U16("FileDescription"))), "Only a title");
  EXPECT_EQ(Utf8FromUtf16(*version->Text(U16("CompanyName"))), "Lumbrix") << "the stub's own stays";
  EXPECT_EQ(version->fileVersion, (std::array<uint16_t, 4>{1, 0, 0, 0}));

  DressingOptions iconOnly;
  iconOnly.icon = scratch_ / "book.ico";
  const auto iconDressed =
      ReadResources(DressStub(stub_, PrepareDressing(iconOnly), "stub.exe"), why);
  // Compared as raw bytes and not as parsed texts, so even a rebuilt version resource with the
  // same meaning but another layout would fail.
  EXPECT_EQ(Find(*iconDressed, kResourceVersion)->data, Find(*before, kResourceVersion)->data);
}

TEST_F(DressingTest, SameInputsGiveTheSameBytesAndTheDressingCanBeReappliedToTheStub) {
  const Dressing dressing = PrepareDressing(AllOptions(scratch_ / "book.ico"));
  const Bytes once = DressStub(stub_, dressing, "stub.exe");
  EXPECT_EQ(DressStub(stub_, dressing, "stub.exe"), once);
  std::string why;
  // Takes the dressing back out of a dressed stub. Applied to the plain stub it must give the same
  // bytes again, which makes it possible to tell whether a dressed launcher came from a given
  // stub.
  const auto taken = DressingResources(once, why);
  ASSERT_TRUE(taken) << why;
  EXPECT_EQ(RedressStub(stub_, *taken), once);
  Bytes otherCode = stub_;
  // Inverting all bits guarantees a changed byte. The altered stub can still be dressed, but its
  // code byte is carried over, so the result must differ from the first one.
  otherCode[0x250] ^= 0xFF;  // inside the code section
  const auto redressed = RedressStub(otherCode, *taken);
  ASSERT_TRUE(redressed);
  EXPECT_NE(*redressed, once);
}

TEST_F(DressingTest, AStubThatCannotBeRewrittenIsRefused) {
  std::string why;
  // ReplaceResources itself refuses this layout, before any dressing is involved; the result is
  // checked below the table.
  auto resourcesFirst = ReplaceResources(BareImage(true), StubResources(), why);
  Bytes trailing = stub_;
  // The resource section is still the last one in the section table here. The extra bytes belong
  // to no section, so this reaches another check than the image whose resources come first.
  trailing.resize(trailing.size() + 0x200, 0x55);
  struct Case {
    std::string label;
    Bytes stub;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"resources not last", BareImage(true), "does not end with its resource section"},
      {"bytes behind the resources", trailing, "has bytes behind its resource section"},
      {"no resource section", MinimalLauncher(), "no resource section"},
      {"not an executable", ToBytes("<html></html>"), "is not a Windows executable"},
  };
  EXPECT_FALSE(resourcesFirst) << "a section behind the resources may not move";
  DressingOptions titleOnly;
  // A valid title alone is enough to force a rewrite, so each refusal below must come from the
  // stub and not from the options.
  titleOnly.title = "A title";
  const Dressing dressing = PrepareDressing(titleOnly);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      DressStub(c.stub, dressing, "stub.exe");
      // Without this line a call that throws nothing would pass the test unnoticed, since the
      // expectations are all in the handler.
      ADD_FAILURE() << "dressed";
    } catch (const Refusal& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("stub.exe cannot be given the book's icon and texts: it"),
                std::string::npos)
          << text;
      EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
  }
}

// ---- the publisher's inputs -------------------------------------------------------------

TEST(IconFileTest, DamagedIconFilesAreRefusedWithTheReason) {
  // The damage below is placed by offset: a 6-byte header, then 16 bytes for each image with its
  // width and height at +0 and +1, its size at +8 and its data offset at +12. Three images make a
  // directory of 6 + 3 * 16 = 54 bytes.
  const Bytes good = PublisherIcon();
  Bytes pastTheEnd = good;
  // The second image now starts 10 bytes before the end of the file, far too late for a 32x32
  // bitmap, so it runs past the end.
  StorePe32(pastTheEnd, 6 + 16 + 12,
            static_cast<uint32_t>(good.size()) - 10);  // second image's offset
  Bytes badPng = good;
  // The third entry's offset field leads to the PNG image, whose first signature byte is 0x89; one
  // changed bit is enough to break it.
  badPng[Get32(good, 6 + 32 + 12)] = 0x88;
  Bytes zero = good;
  StorePe16(zero, 4, 0);
  Bytes cursor = good;
  // The second 16-bit word of the header is the kind of file: 1 for icons, 2 for cursors.
  StorePe16(cursor, 2, 2);
  Bytes wrongSize = good;
  // Changes the size listed for the first image only; its bitmap still says 16x16, so the two
  // disagree.
  wrongSize[6] = wrongSize[7] = 48;
  Bytes shortBitmap = IconFileOf({{32, BitmapImage(32, 0)}});
  shortBitmap.resize(shortBitmap.size() - 100);
  // The listed size shrinks by the same 100 bytes as the file. Otherwise the image would run past
  // the end of the file and be refused for that, before its masks were looked at.
  StorePe32(shortBitmap, 6 + 8, Get32(shortBitmap, 6 + 8) - 100);
  Bytes compressed = IconFileOf({{16, BitmapImage(16, 0)}});
  // With a single image its data starts at 6 + 16 = 22, and the compression field lies 16 bytes
  // into the bitmap header.
  StorePe32(compressed, 22 + 16, 1);  // BI_RLE8
  struct Case {
    std::string label;
    Bytes file;
    std::string message;
  };
  // A listed width of 0 stands for 256, which is why the 48x48 PNG and the 512x512 bitmap below
  // are reported against 256x256. Cutting one byte from the file hits image 3, as its data comes
  // last.
  const std::vector<Case> cases = {
      {"empty", {}, "is empty"},
      {"cut short in its header", Bytes(good.begin(), good.begin() + 4), "is cut short: 4 bytes"},
      {"cut short in its directory", Bytes(good.begin(), good.begin() + 30),
       "its directory lists 3 images, which takes 54 bytes, and the file has 30"},
      {"cut short in an image", Bytes(good.begin(), good.end() - 1), "image 3 of 3 lies at bytes"},
      {"a directory entry past the end", pastTheEnd, "image 2 of 3 lies at bytes"},
      {"zero images", zero, "holds no images"},
      {"a bad PNG signature", badPng, "image 3 of 3 has a bad PNG signature"},
      {"a cursor", cursor, "is a cursor file"},
      {"not an icon", ToBytes("ICON? no, just some text"), "is not an icon file"},
      {"a GIF picture", ToBytes("GIF89a and more bytes"), "is a GIF picture, not an icon file"},
      {"a PNG picture", Bytes(good.begin() + Get32(good, 6 + 32 + 12), good.end()),
       "is a PNG picture, not an icon file"},
      {"a bitmap picture", ToBytes(std::string("BM\x36\x04\0\0\0\0\0\0", 10)),
       "is a bitmap picture (.bmp), not an icon file"},
      {"listed at another size", wrongSize,
       "image 1 of 3: the directory says 48x48, the bitmap is 16x16"},
      {"a PNG listed at another size", IconFileOf({{0, PngImage(48)}}),
       "image 1 of 1: the directory says 256x256, the PNG is 48x48"},
      {"a bitmap over 256 pixels", IconFileOf({{0, BitmapImage(512, 0)}}),
       "image 1 of 1: the directory says 256x256, the bitmap is 512x512"},
      {"a bitmap short of its masks", shortBitmap, "its bitmap needs"},
      {"a compressed bitmap", compressed, "compression 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string why;
    EXPECT_FALSE(ParseIconFile(c.file, why));
    EXPECT_NE(why.find(c.message), std::string::npos) << why;
  }
  // The undamaged file must be accepted, which shows that the refusals above come from the damage
  // and not from the fixture.
  std::string why;
  const auto images = ParseIconFile(good, why);
  ASSERT_TRUE(images) << why;
  ASSERT_EQ(images->size(), 3u);
  EXPECT_EQ((*images)[0].width, 16u);
  EXPECT_EQ((*images)[1].bitCount, 32u);
  EXPECT_TRUE((*images)[2].png);
  EXPECT_EQ((*images)[2].height, 256u);
}

TEST(DressingOptionsTest, RefusedTextsAndVersionsNameTheOptionAndTheReason) {
  struct Case {
    std::string label;
    DressingOptions options;
    std::string message;
  };
  // Builds options with one text set, chosen by a pointer to member, so that a refusal can only
  // concern that option.
  const auto with = [](auto member, std::string text) {
    DressingOptions o;
    o.*member = std::move(text);
    return o;
  };
  // U+0085 is two bytes in UTF-8, so control characters have to be looked for in decoded
  // characters and not in bytes. C0 AF is a two-byte form of the slash, which UTF-8 forbids. Each
  // version part has to fit 16 bits, so 70000 is too large.
  const std::vector<Case> cases = {
      {"line break", with(&DressingOptions::title, "Two\nlines"),
       "--title: the text holds the control character U+000A"},
      {"escape", with(&DressingOptions::publisher, "Red\x1b[31m"),
       "--publisher: the text holds the control character U+001B"},
      {"C1 control", with(&DressingOptions::copyright, "x\xC2\x85y"),
       "--copyright: the text holds the control character U+0085"},
      {"delete", with(&DressingOptions::title, "a\x7F"), "control character U+007F"},
      {"not UTF-8", with(&DressingOptions::title, "caf\xE9"),
       "--title: the text is not valid UTF-8"},
      {"overlong UTF-8", with(&DressingOptions::title, "\xC0\xAF"), "not valid UTF-8"},
      {"empty", with(&DressingOptions::publisher, ""), "--publisher: the text is empty"},
      {"two parts", with(&DressingOptions::version, "1.2"),
       "--book-version: \"1.2\" is not a version"},
      {"five parts", with(&DressingOptions::version, "1.2.3.4.5"), "is not a version"},
      {"a letter", with(&DressingOptions::version, "1.x.3"), "is not a version"},
      {"over 65535", with(&DressingOptions::version, "70000.0.0"), "is not a version"},
      {"a sign", with(&DressingOptions::version, "-1.0.0"), "is not a version"},
      {"a trailing space", with(&DressingOptions::version, "1.2.3 "), "is not a version"},
      {"an empty part", with(&DressingOptions::version, "1..3"), "is not a version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      PrepareDressing(c.options);
      ADD_FAILURE() << "accepted";
    } catch (const Refusal& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("nothing was written"), std::string::npos) << e.what();
    }
  }
  // The limit is the version resource's: 16-bit lengths for the whole block.
  const Bytes stub = DressableStub();
  DressingOptions fits;
  // Stored twice at two bytes a character, this title takes 40000 bytes, which fits a 16-bit
  // length.
  fits.title = std::string(10000, 'T');
  EXPECT_NO_THROW(DressStub(stub, PrepareDressing(fits), "stub.exe"));
  DressingOptions tooLong;
  // Here the two copies take 80000 bytes, more than the 65535 that a 16-bit length can hold.
  tooLong.title = std::string(20000, 'T');  // twice, as description and product name
  // A second, short text is set as well, so the refusal has to pick out the title as the one that
  // is too long.
  tooLong.publisher = "Harbour Press";
  try {
    DressStub(stub, PrepareDressing(tooLong), "stub.exe");
    ADD_FAILURE() << "accepted";
  } catch (const Refusal& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "--title: the text of 20000 characters is too long for the version resource"),
              std::string::npos)
        << e.what();
  }
}

TEST(VersionResourceTest, ReadsBackWhatItWrites) {
  VersionInfo info;
  // 65535 is the largest value a version part can hold; the differing numbers would reveal parts
  // that were swapped on the way.
  info.fileVersion = {1, 2, 65535, 4};
  info.productVersion = {5, 6, 7, 8};
  info.language = 0x0407;
  info.codePage = 1200;
  const auto cat = Utf16FromUtf8("Kater \xF0\x9F\x90\x88 \xC3\xBC");
  ASSERT_TRUE(cat);
  // "Kater " is 6 units, the cat 2, the space 1 and the last letter 1, which makes 10.
  EXPECT_EQ(cat->size(), 10u) << "the cat takes a surrogate pair";
  // A key that is not one of the usual ones and an empty text must both come back; an empty value
  // must not be taken for a missing one.
  info.texts = {{U16("FileDescription"), *cat}, {U16("Odd"), U16("x")}, {U16("Empty"), u""}};
  const auto built = BuildVersionResource(info);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->size() % 4, 0u);
  // The first 16-bit word is the length of the whole block and the next one the length of its
  // value, so the mask keeps the first alone.
  EXPECT_EQ(Get32(*built, 0) & 0xFFFF, built->size()) << "the block's length";
  std::string why;
  const auto read = ParseVersionResource(*built, why);
  ASSERT_TRUE(read) << why;
  EXPECT_EQ(read->fileVersion, info.fileVersion);
  EXPECT_EQ(read->productVersion, info.productVersion);
  EXPECT_EQ(read->language, 0x0407);
  EXPECT_EQ(read->texts, info.texts);
  EXPECT_EQ(Utf8FromUtf16(*read->Text(U16("FileDescription"))), "Kater \xF0\x9F\x90\x88 \xC3\xBC");
  // The cuts leave nothing at all, just the three leading 16-bit words without a key, and half of
  // the block, whose stated length then exceeds the bytes present.
  for (size_t cut : {size_t{0}, size_t{6}, built->size() / 2}) {
    EXPECT_FALSE(ParseVersionResource(
        Bytes(built->begin(), built->begin() + static_cast<std::ptrdiff_t>(cut)), why))
        << cut;
  }
}

// ---- building a dressed book -----------------------------------------------------------

class DressedBuildTest : public DressingTest {
 protected:
  void SetUp() override {
    // The base class must run first: it fills stub_, which is written out below as the installed
    // launcher.
    DressingTest::SetUp();
    WriteBook(scratch_ / "book", FixtureBook());
    fs::create_directories(scratch_ / "out");
    WriteBytes(Share() / "launcher.exe", stub_);
  }
  fs::path Share() const { return scratch_ / "share"; }
  // The stub comes from the stub folder, as an installed tool finds it.
  BuildOptions Options(const DressingOptions& dressing, const std::string& out = "book.exe") const {
    // No launcher is named here, so the build has to find one in the stub folder. A test that
    // wants another stub sets the launcher itself.
    BuildOptions options;
    options.bookFolder = scratch_ / "book";
    options.mainFile = "index.html";
    options.stubFolders = {Share()};
    options.output = scratch_ / "out" / out;
    options.dressing = dressing;
    return options;
  }
  // Each build gets its own observer, which is dropped afterwards; a refusal passes through to the
  // caller.
  BuiltBook Build(const BuildOptions& options) {
    RecordingObserver observer;
    return BuildBook(options, observer);
  }
};

TEST_F(DressedBuildTest, ListShowsTheIconAndTextsAndVerifySaysTheBookIsDressed) {
  const BuiltBook built = Build(Options(AllOptions(scratch_ / "book.ico")));
  EXPECT_TRUE(built.dressed);
  const BookListing listing = ListBook(scratch_ / "out" / "book.exe", false);
  ASSERT_TRUE(listing.Accepted());
  const DressingSummary& look = listing.look;
  ASSERT_EQ(look.images.size(), 3u);
  EXPECT_EQ(look.images[0].width, 16);
  EXPECT_EQ(look.images[0].height, 16);
  EXPECT_EQ(look.images[0].bitCount, 32);
  EXPECT_EQ(look.images[2].width, 256);
  ASSERT_TRUE(look.version);
  EXPECT_EQ(look.version->fileVersion, (std::array<uint16_t, 4>{2, 1, 7, 0}));
  // Collected under UTF-8 keys so the texts can be looked up by name. A missing key yields an
  // empty string, which fails the comparison instead of ending the test.
  std::map<std::string, std::string> texts;
  for (const auto& [key, value] : look.version->texts)
    texts[Utf8FromUtf16(key)] = Utf8FromUtf16(value);
  EXPECT_EQ(texts["FileDescription"], *AllOptions("").title);
  EXPECT_EQ(texts["CompanyName"], "Harbour Press");
  EXPECT_EQ(texts["LegalCopyright"], *AllOptions("").copyright);

  const Verification verified = VerifyBook(scratch_ / "out" / "book.exe", {Share()});
  EXPECT_TRUE(verified.Clean()) << Report(verified);
  EXPECT_NE(Report(verified).find("installed at " + (Share() / "launcher.exe").string() +
                                  ", dressed with the book's own icon and version texts"),
            std::string::npos)
      << Report(verified);
  // One changed byte of code: no longer the installed launcher, dressed or not.
  Bytes changed = ReadBytes(scratch_ / "out" / "book.exe");
  // The byte lies in the code section, in front of the package, so the package stays intact and
  // the launcher alone is at fault.
  changed[0x250] ^= 0xFF;
  WriteBytes(scratch_ / "out" / "changed.exe", changed);
  const Verification bad = VerifyBook(scratch_ / "out" / "changed.exe", {Share()});
  EXPECT_FALSE(bad.Clean());
  EXPECT_NE(Report(bad).find("error: launcher: an unknown 32-bit launcher 2.1.7.0"),
            std::string::npos)
      << Report(bad);
}

TEST_F(DressedBuildTest, WithoutOptionsTheStubIsCopiedAsItIsAndWithThemTheBytesRepeat) {
  EXPECT_FALSE(Build(Options({}, "plain.exe")).dressed);
  const Bytes plain = ReadBytes(scratch_ / "out" / "plain.exe");
  // A plain book starts with the stub byte for byte, so even its checksum field stays as it was.
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(stub_.size())), stub_);
  Build(Options(AllOptions(scratch_ / "book.ico"), "one.exe"));
  Build(Options(AllOptions(scratch_ / "book.ico"), "two.exe"));
  const Bytes one = ReadBytes(scratch_ / "out" / "one.exe");
  // The two builds differ in their output name alone, so neither that name nor the time of the
  // build may find its way into the bytes.
  EXPECT_EQ(one, ReadBytes(scratch_ / "out" / "two.exe"));
  // The package behind the dressed stub is the plain book's, moved by the stub's new length.
  const Bytes dressed = DressStub(stub_, PrepareDressing(AllOptions(scratch_ / "book.ico")), "x");
  EXPECT_EQ(Bytes(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(dressed.size())), dressed);
  // Compares lengths: what follows the launcher is as long in the dressed book as in the plain
  // one.
  EXPECT_EQ(one.size() - dressed.size(), plain.size() - stub_.size());
}

TEST_F(DressedBuildTest, RefusalsNameThePathAndWriteNothing) {
  const Bytes icon = PublisherIcon();
  // 20 bytes hold the header and 14 of the 48 directory bytes.
  WriteBytes(scratch_ / "cut.ico", Bytes(icon.begin(), icon.begin() + 20));
  WriteBytes(scratch_ / "other-stub.exe", BareImage(true));
  struct Case {
    std::string label;
    std::function<void(BuildOptions&)> change;
    std::string message;
  };
  // Each case changes otherwise valid options, so its message can come from that change alone. The
  // lambdas that use the scratch folder run while the fixture is alive.
  const std::vector<Case> cases = {
      {"damaged icon", [&](BuildOptions& o) { o.dressing.icon = scratch_ / "cut.ico"; },
       (scratch_ / "cut.ico").string() + ": the icon file is cut short"},
      {"missing icon", [&](BuildOptions& o) { o.dressing.icon = scratch_ / "none.ico"; },
       "cannot read " + (scratch_ / "none.ico").string() + ": No such file or directory"},
      {"control character", [](BuildOptions& o) { o.dressing.title = "Tab\there"; },
       "--title: the text holds the control character U+0009"},
      {"bad version", [](BuildOptions& o) { o.dressing.version = "2.1"; },
       "--book-version: \"2.1\" is not a version"},
      {"stub that cannot be dressed",
       [&](BuildOptions& o) {
         // The title is needed for this refusal: without any dressing the stub would be copied as
         // it is and its layout would not matter.
         o.dressing.title = "A";
         o.launcher = scratch_ / "other-stub.exe";
       },
       "other-stub.exe cannot be given the book's icon and texts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BuildOptions options = Options({});
    c.change(options);
    RecordingObserver observer;
    try {
      BuildBook(options, observer);
      ADD_FAILURE() << "built";
    } catch (const Refusal& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // Looked at after each case and not once at the end, so a file left behind is reported under
    // the label of the case that wrote it.
    EXPECT_TRUE(Listing(scratch_ / "out").empty());
  }
}

}  // namespace
}  // namespace bookpack::testing
