// Listing books through the library: the header and entries as read, the page findings only
// when asked for, and a package the launcher would refuse listed as far as it goes.
#include <gtest/gtest.h>

#include "tests/bookpack/ExpectedPackage.h"
#include "tests/bookpack/RecordingObserver.h"
#include "tests/support/PackageLayout.h"
#include "tools/bookpack/io/Refusal.h"
#include "tools/bookpack/operations/ListBook.h"

namespace bookpack::testing {
namespace {

using book::testing::PackageLayout;
using book::testing::TestBook;
using book::testing::ToBytes;

TEST(ListTest, ReadsTheHeaderAndEveryEntryAsStored) {
  ScratchFolder scratch;
  TestBook t = GoodBook();
  t.runDirect = 2;
  const Bytes file = t.Build();
  WriteBytes(scratch / "book.exe", file);
  const BookListing listing = ListBook(scratch / "book.exe", false);
  ASSERT_TRUE(listing.Complete());
  EXPECT_TRUE(listing.Accepted()) << Lines(listing.findings);
  const PackageLayout layout(file);
  const PackageAudit& audit = listing.report.audit;
  EXPECT_EQ(audit.fileSize, static_cast<int64_t>(file.size()));
  EXPECT_EQ(*audit.trailerOffset, static_cast<int64_t>(layout.trailer));
  EXPECT_EQ(audit.header->BookId, t.id);
  EXPECT_EQ(audit.header->RunDirectByte, 2);  // the byte as stored, not what it means
  EXPECT_EQ(audit.header->TableOffset, static_cast<int64_t>(t.prefix.size()));
  ASSERT_EQ(audit.entries.size(), 2u);
  EXPECT_EQ(audit.entries[1].Name, "pages\\p1.html");
  EXPECT_EQ(audit.entries[1].DataOffset, static_cast<int64_t>(layout.entries[1].data));
  EXPECT_FALSE(listing.report.signature);
  // The launcher part of the test book carries no icon group and a version of its own.
  EXPECT_TRUE(listing.look.images.empty());
  EXPECT_TRUE(listing.look.problem.empty()) << listing.look.problem;
}

// The pages are read only for a listing that asks for them (list --json shows them).
TEST(ListTest, PageFindingsOnlyWhenAskedFor) {
  ScratchFolder scratch;
  TestBook t = GoodBook();
  t.entries[0].data =
      ToBytes("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"><img src=\"gone.png\">");
  WriteBytes(scratch / "book.exe", KeyedPackage(t));
  EXPECT_TRUE(ListBook(scratch / "book.exe", false).pages.empty());
  const BookListing listing = ListBook(scratch / "book.exe", true);
  ASSERT_EQ(listing.pages.size(), 1u);
  EXPECT_EQ(listing.pages[0].page, "index.html");
  EXPECT_EQ(listing.pages[0].reference, "gone.png");
  EXPECT_EQ(ProblemName(listing.pages[0].problem), std::string("missing"));
  // Page findings are warnings: they leave the package accepted.
  EXPECT_TRUE(listing.Accepted()) << Lines(listing.findings);
}

// What the launcher would refuse is a finding, with whatever could be read; only a file that
// cannot be read at all is a refusal.
TEST(ListTest, ARefusedPackageIsListedAsFarAsItGoes) {
  ScratchFolder scratch;
  WriteText(scratch / "plain.exe", "MZ and nothing appended");
  const BookListing plain = ListBook(scratch / "plain.exe", true);
  EXPECT_FALSE(plain.Complete());
  EXPECT_FALSE(plain.Accepted());
  EXPECT_EQ(Lines(plain.findings).rfind("error: package: no book trailer", 0), 0u)
      << Lines(plain.findings);

  Bytes cut = GoodBook().Build();
  book::StoreInt32(&cut[PackageLayout(cut).TableOffset()], 1 << 30);
  WriteBytes(scratch / "far.exe", cut);
  const BookListing far = ListBook(scratch / "far.exe", true);
  EXPECT_TRUE(far.Complete());  // the header was read, and is shown
  EXPECT_FALSE(far.Accepted());
  EXPECT_TRUE(far.pages.empty());

  try {
    ListBook(scratch / "missing.exe", false);
    ADD_FAILURE() << "listed a file that is not there";
  } catch (const Refusal& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot read " + (scratch / "missing.exe").string() + ": No such file or directory");
  }
}

}  // namespace
}  // namespace bookpack::testing
