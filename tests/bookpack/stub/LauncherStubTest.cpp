// Telling a launcher from what is not one: the machine and version the publisher is told, why
// any other file is refused, the size over which a launcher part is not read, and a
// fingerprint that a signature does not change but any other byte does.
#include "tools/bookpack/stub/LauncherStub.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/bookpack/ExpectedPackage.h"
#include "tests/support/StubImages.h"
#include "tools/bookpack/book/BookHash.h"
#include "tools/bookpack/io/FileStreams.h"

namespace bookpack::testing {
namespace {

using book::testing::MemorySource;
using book::testing::ToBytes;

constexpr size_t kPeAt = 0x40;  // where MinimalLauncher puts its PE header
constexpr size_t kCharacteristicsAt = kPeAt + 22;
constexpr size_t kOptionalSizeAt = kPeAt + 20;
constexpr size_t kOptionalAt = kPeAt + 24;

void Store16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<unsigned char>(v & 0xFF);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}

// A version resource's fixed part, as MinimalLauncher writes one.
void PutFixedFileInfo(Bytes& b, size_t at, uint32_t high, uint32_t low) {
  for (const uint32_t word : {0xFEEF04BDu, 0x00010000u, high, low}) {
    book::StoreInt32(&b[at], static_cast<int32_t>(word));
    at += 4;
  }
}

// What build says of a candidate stub: the description, or why it is no launcher.
std::string Judged(const Bytes& bytes, int64_t imageEnd = INT64_MAX) {
  MemorySource source(bytes);
  std::string why;
  const auto image = ReadPeImage(source, why, imageEnd);
  const std::string problem = LauncherProblem(source, image ? &*image : nullptr, why);
  if (!problem.empty()) return "refused: " + problem;
  return LauncherDescription(*image);
}

TEST(LauncherStubTest, DescribesALauncherByItsMachineAndVersion) {
  Bytes distant = testsupport::BareStubImage();
  // a version's fixed part across the end of the first block the search reads
  distant.resize(kCopyBufferSize + 64, 0);
  PutFixedFileInfo(distant, kCopyBufferSize - 8, 0x00030001, 0x00040001);
  struct Case {
    const char* label;
    Bytes bytes;
    int64_t imageEnd;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"32-bit", MinimalLauncher(), INT64_MAX, "32-bit launcher 1.2.3.4"},
      {"64-bit", MinimalLauncher({.machine = kMachineAmd64}), INT64_MAX, "64-bit launcher 1.2.3.4"},
      {"no version resource", testsupport::BareStubImage(), INT64_MAX, "32-bit launcher"},
      {"a version across a block's end", distant, INT64_MAX, "32-bit launcher 3.1.4.1"},
      // the launcher part ends in front of the version's last byte: not the launcher's version
      {"a version beyond the image's end", distant, static_cast<int64_t>(kCopyBufferSize + 7),
       "32-bit launcher"},
      {"a version ending at the image's end", distant, static_cast<int64_t>(kCopyBufferSize + 8),
       "32-bit launcher 3.1.4.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Judged(c.bytes, c.imageEnd), c.expected) << c.label;
  EXPECT_EQ(MachineName(kMachineI386), "32-bit");
  EXPECT_EQ(MachineName(kMachineAmd64), "64-bit");
  EXPECT_EQ(MachineName(0xAA64), "machine 0xAA64");
}

TEST(LauncherStubTest, SaysWhyAnyOtherFileIsNoLauncher) {
  const auto changed = [](std::function<void(Bytes&)> change) {
    Bytes b = MinimalLauncher();
    change(b);
    return b;
  };
  book::testing::TestBook book;
  book.prefix = MinimalLauncher();
  struct Case {
    const char* label;
    Bytes bytes;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "is empty"},
      {"text", ToBytes("<html>not a program</html>"),
       "is not a Windows executable (it does not begin with \"MZ\")"},
      {"one byte", ToBytes("M"), "is not a Windows executable (it does not begin with \"MZ\")"},
      {"a DOS header cut short", ToBytes("MZ and no more"),
       "is not a Windows executable (no PE header)"},
      {"the PE header beyond the end",
       changed([](Bytes& b) { book::StoreInt32(&b[0x3C], 0x10000); }),
       "is not a Windows executable (no PE header)"},
      {"a PE header offset near 4 GiB", changed([](Bytes& b) { book::StoreInt32(&b[0x3C], -4); }),
       "is not a Windows executable (no PE header)"},
      {"no PE signature", changed([](Bytes& b) { b[kPeAt + 1] = 'X'; }),
       "is not a Windows executable (no PE header)"},
      {"a short optional header", changed([](Bytes& b) { Store16(b, kOptionalSizeAt, 95); }),
       "is not a Windows executable (its optional header is cut short)"},
      {"the file ends in the optional header",
       changed([](Bytes& b) { b.resize(kOptionalAt + 90); }),
       "is not a Windows executable (its optional header is cut short)"},
      {"an unknown optional header", changed([](Bytes& b) { Store16(b, kOptionalAt, 0x107); }),
       "is not a Windows executable (unknown optional header)"},
      {"for ARM", MinimalLauncher({.machine = 0xAA64}),
       "is a Windows executable for machine 0xAA64, not for 32-bit or 64-bit x86 Windows like "
       "the launcher"},
      {"a DLL", changed([](Bytes& b) { Store16(b, kCharacteristicsAt, 0x2102); }),
       "is a DLL, not the launcher executable"},
      {"a console program", MinimalLauncher({.subsystem = 3}),
       "is not a windowed Windows program like the launcher (a console program, say)"},
      {"a book", KeyedPackage(book),
       "already carries a book; give the bare launcher.exe, not a book made from it"},
  };
  for (const Case& c : cases) EXPECT_EQ(Judged(c.bytes), "refused: " + c.problem) << c.label;
}

// Bytes made up from their position, as many as asked for, without holding them.
class MadeUpSource : public book::TPackageSource {
 public:
  explicit MadeUpSource(int64_t size) : size_(size) {}
  static unsigned char At(int64_t pos) { return static_cast<unsigned char>(pos * 31 + pos / 4099); }
  int64_t Size() override { return size_; }
  size_t ReadAt(int64_t pos, void* buffer, size_t count) override {
    if (pos < 0 || pos >= size_) return 0;
    const auto n = static_cast<size_t>(std::min<int64_t>(size_ - pos, static_cast<int64_t>(count)));
    auto* out = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < n; ++i) out[i] = At(pos + static_cast<int64_t>(i));
    return n;
  }

 private:
  int64_t size_;
};

TEST(LauncherStubTest, ReadsALauncherPartUpTo64MiBOnly) {
  MadeUpSource large(kMaxLauncherSize + 10);
  const auto whole = ReadLauncherPart(large, kMaxLauncherSize);
  ASSERT_TRUE(whole);
  ASSERT_EQ(static_cast<int64_t>(whole->size()), kMaxLauncherSize);
  for (const int64_t pos : {int64_t{0}, int64_t{12345}, kMaxLauncherSize - 1}) {
    EXPECT_EQ((*whole)[static_cast<size_t>(pos)], MadeUpSource::At(pos)) << pos;
  }
  EXPECT_FALSE(ReadLauncherPart(large, kMaxLauncherSize + 1));
  EXPECT_FALSE(ReadLauncherPart(large, -1));
  MadeUpSource small(100);
  EXPECT_FALSE(ReadLauncherPart(small, 101));
  EXPECT_EQ(ReadLauncherPart(small, 100)->size(), 100u);
  EXPECT_EQ(ReadLauncherPart(small, 0)->size(), 0u);
}

// Signing rewrites the checksum and the certificate table's entry and appends the table: the
// fingerprint of the signed launcher's first bytes is the unsigned one's.
TEST(LauncherStubTest, TheFingerprintIgnoresWhatSigningChangesAndNothingElse) {
  const auto fingerprint = [](const Bytes& bytes, int64_t length) {
    MemorySource source(bytes);
    std::string why;
    const auto image = ReadPeImage(source, why, source.Size());
    EXPECT_TRUE(image) << why;
    return image ? LauncherFingerprint(source, *image, length) : why;
  };
  Bytes stub = testsupport::BareStubImage();
  stub.resize(kCopyBufferSize + 300, 0x5A);  // longer than one block of the hash's reading
  const auto length = static_cast<int64_t>(stub.size());
  const std::string bare = fingerprint(stub, length);
  EXPECT_TRUE(IsBookId(bare));

  Bytes signedStub = stub;
  testsupport::StorePe32(signedStub, testsupport::kStubOptional + 64, 0x1234ABCD);  // CheckSum
  const size_t securityEntry = testsupport::kStubOptional + 96 + 4 * 8;
  testsupport::StorePe32(signedStub, securityEntry, static_cast<uint32_t>(stub.size()));
  testsupport::StorePe32(signedStub, securityEntry + 4, 64);
  signedStub.insert(signedStub.end(), 64, 0x77);
  EXPECT_EQ(fingerprint(signedStub, length), bare);

  struct Case {
    const char* label;
    size_t at;
  };
  for (const Case& c : {Case{"the byte before the checksum", testsupport::kStubOptional + 63},
                        Case{"the byte after the certificate entry", securityEntry + 8},
                        Case{"a code byte", 0x200}, Case{"the last byte", stub.size() - 1}}) {
    Bytes other = stub;
    other[c.at] ^= 1;
    EXPECT_NE(fingerprint(other, length), bare) << c.label;
  }
  EXPECT_NE(fingerprint(stub, length - 1), bare);
}

}  // namespace
}  // namespace bookpack::testing
