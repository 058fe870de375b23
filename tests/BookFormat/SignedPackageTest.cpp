// A package in front of an Authenticode signature: the reader finds it through the certificate
// table that the file's own PE headers name, for a table of any size, and only right in front
// of a table that ends the file.
#include <gtest/gtest.h>

#include "BookFormat/CertificateTable.h"
#include "tests/support/MemoryPackage.h"
#include "tests/support/PackageWalk.h"

namespace book::testing {
namespace {

constexpr size_t kPeOffset = 0x40;
constexpr size_t kOptionalOffset = kPeOffset + 24;

// The headers of a 32-bit or 64-bit image, as far as the reader looks, with no signature yet.
Bytes ImageHeaders(bool wide) {
  Bytes image(512, 0);
  image[0] = 'M';
  image[1] = 'Z';
  StoreInt32(&image[0x3C], kPeOffset);
  StoreInt32(&image[kPeOffset], 0x00004550);  // "PE\0\0"
  const uint16_t optionalSize = wide ? 240 : 224;
  image[kPeOffset + 20] = optionalSize & 0xFF;
  image[kPeOffset + 21] = optionalSize >> 8;
  image[kOptionalOffset] = 0x0B;
  image[kOptionalOffset + 1] = wide ? 0x02 : 0x01;
  StoreInt32(&image[kOptionalOffset + (wide ? 108 : 92)], 16);  // directory count
  return image;
}

size_t SecurityEntry(bool wide) { return kOptionalOffset + (wide ? 112 : 96) + 4 * 8; }

struct Signing {
  const char* what;
  bool wide;
  size_t padding;  // bytes between the trailer and the table
  size_t tableSize;
  size_t behindTable;   // bytes after the table: a table that does not end the file
  int64_t sizeOverrun;  // added to the size the directory claims
  bool found;
};

const Signing kSignings[] = {
    {"a table of 10,776 bytes, no padding", false, 0, 10776, 0, 0, true},
    {"the largest padding signing adds", false, 7, 10776, 0, 0, true},
    {"a 64-bit image, dual-signed size", true, 4, 21000, 0, 0, true},
    {"eight bytes between trailer and table", false, 8, 10776, 0, 0, false},
    {"a table that does not end the file", false, 0, 10776, 1, 0, false},
    {"a directory pointing past the file's end", false, 0, 10776, 0, 1, false},
};

class SignedPackage : public ::testing::TestWithParam<Signing> {};

TEST_P(SignedPackage, IsFoundRightInFrontOfATableThatEndsTheFile) {
  const Signing& s = GetParam();
  TestBook book;
  book.prefix = ImageHeaders(s.wide);
  Bytes file = book.Build();
  const size_t packageEnd = file.size() + s.padding;
  file.resize(packageEnd + s.tableSize + s.behindTable, 0x30);
  std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(packageEnd - s.padding), s.padding, 0);
  StoreInt32(&file[SecurityEntry(s.wide)], static_cast<int32_t>(packageEnd));
  StoreInt32(&file[SecurityEntry(s.wide) + 4], static_cast<int32_t>(s.tableSize + s.sizeOverrun));

  MemorySource source(file);
  TPackageReader reader(source);
  ASSERT_EQ(reader.FindTrailer(), s.found);
  if (!s.found) return;
  EXPECT_EQ(reader.FileSize(), static_cast<int64_t>(packageEnd)) << "the table counts as the end";
  MemorySource again(file);
  const Walk walk = WalkPackage(again);
  EXPECT_EQ(walk.outcome, Walk::Complete);
  ASSERT_EQ(walk.entries.size(), book.entries.size());
  EXPECT_EQ(walk.entries[1].data, book.entries[1].data);
}

INSTANTIATE_TEST_SUITE_P(Table, SignedPackage, ::testing::ValuesIn(kSignings),
                         [](const auto& info) {
                           std::string name;
                           for (const char c : std::string(info.param.what))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

// A signature small enough for the scan of the last 8000 bytes is read as it always was: the
// whole file is the package's file, and the table is not consulted.
TEST(SignedPackageSmall, IsReadAsBeforeWithTheWholeFile) {
  TestBook book;
  book.prefix = ImageHeaders(false);
  book.suffix.assign(3000, 0x30);
  const Bytes file = book.Build();
  MemorySource source(file);
  TPackageReader reader(source);
  ASSERT_TRUE(reader.FindTrailer());
  EXPECT_EQ(reader.FileSize(), static_cast<int64_t>(file.size()));
}

TEST(CertificateTable, IsNamedOnlyByAPeImage) {
  for (const Bytes& file : {ToBytes("MZ"), ToBytes(std::string(600, 'M')), Bytes(600, 0)}) {
    MemorySource source(file);
    EXPECT_FALSE(FindCertificateTable(source, source.Size()));
  }
  Bytes unsigned32 = ImageHeaders(false);
  MemorySource source(unsigned32);
  EXPECT_FALSE(FindCertificateTable(source, source.Size())) << "an image that is not signed";
}

}  // namespace
}  // namespace book::testing
