// Damaged files: a package cut at every length, and its body cut while the header stays, must
// be read whole or refused, never read past the end of the file (ASan watches the buffers).
#include <gtest/gtest.h>

#include "tests/support/MemoryPackage.h"
#include "tests/support/PackageLayout.h"
#include "tests/support/PackageWalk.h"

namespace book::testing {
namespace {

// Fails the test if a read asks for bytes outside the file: the reader must check first.
class StrictSource : public TPackageSource {
 public:
  explicit StrictSource(const Bytes& bytes) : bytes_(bytes), inner_(bytes) {}
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  size_t ReadAt(int64_t pos, void* buffer, size_t count) override {
    EXPECT_GE(pos, 0);
    EXPECT_LE(pos + static_cast<int64_t>(count), Size()) << "read past the end at " << pos;
    return inner_.ReadAt(pos, buffer, count);
  }

 private:
  const Bytes& bytes_;
  MemorySource inner_;
};

TestBook SmallBook() {
  TestBook book;
  book.prefix = ToBytes("MZ");
  book.entries = {{"index.html", ToBytes("<html>hello</html>")},
                  {"img\\a.png", Bytes(300, 0x89)},
                  {"js\\app.js", ToBytes("alert(1)")}};
  return book;
}

TEST(PackageTruncation, EveryPrefixIsReadWholeOrRefused) {
  const Bytes full = SmallBook().Build();
  for (size_t length = 0; length <= full.size(); ++length) {
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
    StrictSource source(cut);
    const Walk walk = WalkPackage(source);
    if (length == full.size()) {
      EXPECT_EQ(walk.outcome, Walk::Complete);
    } else {
      EXPECT_EQ(walk.outcome, Walk::NoPackage) << "length " << length;
    }
  }
}

TEST(PackageTruncation, EveryBodyCutKeepsReadsInsideTheFile) {
  const Bytes full = SmallBook().Build();
  // The header, its size word and the trailer stay; the body in front of them is cut.
  const PackageLayout layout(full);
  const Bytes tail(full.begin() + static_cast<std::ptrdiff_t>(layout.header), full.end());
  const size_t bodySize = layout.header;
  const size_t tableEnd = layout.tableEnd;
  for (size_t length = 0; length < bodySize; ++length) {
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
    cut.insert(cut.end(), tail.begin(), tail.end());
    StrictSource source(cut);
    const Walk walk = WalkPackage(source);
    // The header is intact, so the package is found; what follows depends on where the cut
    // fell (data taken from the header's bytes is inside the file and cannot be told apart).
    // StrictSource fails the test on any read outside the file.
    EXPECT_NE(walk.outcome, Walk::NoPackage) << "length " << length;
    if (length >= tableEnd) {
      EXPECT_EQ(walk.outcome, Walk::Complete) << "length " << length;
    }
  }
}

}  // namespace
}  // namespace book::testing
