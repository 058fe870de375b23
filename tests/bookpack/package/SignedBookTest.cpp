// Signed books under the launcher under test: a book signed as publishers sign it (a chain of
// today's key sizes and a time stamp that carries its authority's chain, a certificate table of
// more than 10,000 bytes), signed twice, signed with one small certificate, and dressed before
// signing, each opens as an unsigned one does; a book changed between building and signing, and
// one whose certificate table entry names bytes the file does not have, are damaged books to the
// launcher, and verify fails them. Also what bookpack.exe verify and list say of the books. The
// books are made and signed on the host by signed-book-prepare.sh, the set-up fixture these
// tests require.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "BookFormat/CertificateTable.h"
#include "BookFormat/PackageReader.h"
#include "tests/bookpack/ToolRun.h"
#include "tests/e2e/BookFiles.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/RunFollower.h"
#include "tests/e2e/TopWindows.h"
#include "tools/bookpack/io/FileStreams.h"

namespace {

const std::string kSigned = SIGNED_BOOKS "\\book-signed.exe";
const std::string kChainSigned = SIGNED_BOOKS "\\book-chain-signed.exe";
const std::string kDualSigned = SIGNED_BOOKS "\\book-dual-signed.exe";
const std::string kChangedSigned = SIGNED_BOOKS "\\book-changed-signed.exe";
const std::string kOutsideSigned = SIGNED_BOOKS "\\book-outside-signed.exe";
const std::string kDressedSigned = SIGNED_BOOKS "\\book-dressed-signed.exe";
constexpr DWORD kBound = 60000;

std::string BookFolder(const std::string& book = kSigned) {
  bookpack::FileSource source{std::filesystem::path(book)};
  book::TPackageReader reader(source);
  EXPECT_TRUE(reader.FindTrailer());
  EXPECT_EQ(reader.ReadHeader(), book::TReadStatus::Ok);
  return e2e::BookRootFolder() + "\\" + reader.Header().BookId;
}

bool IsLauncherWindow(const e2e::WindowInfo& w) {
  return w.Shown() && w.className == "TfmLauncher";
}

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

// The size of the certificate table that the file's PE header names.
int64_t CertificateTableSize(const std::string& book) {
  bookpack::FileSource source{std::filesystem::path(book)};
  const auto table = book::FindCertificateTable(source, source.Size());
  return table ? table->Size : 0;
}

class SignedBookTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SignedBookTest, TheLauncherFindsAndOpensASignedBook) {
  const std::string folder = BookFolder(GetParam());
  const e2e::Process process = e2e::Process::Start(GetParam());
  const auto window = e2e::WaitForWindow(process, IsLauncherWindow, kBound);
  ASSERT_TRUE(window) << e2e::Summary(e2e::TopWindowsOf(process.Id()));
  // The dressed book was given the title "Sample book".
  EXPECT_EQ(window->caption, GetParam() == kDressedSigned ? "Sample book" : "Pagorin Quivo");
  EXPECT_NE(Attributes(folder + "\\index.html"), INVALID_FILE_ATTRIBUTES);
  e2e::PostClose(window->handle);
  EXPECT_EQ(process.Wait(kBound), 0u);
  EXPECT_EQ(Attributes(folder), INVALID_FILE_ATTRIBUTES);
}

const char* const kSignedNames[] = {"one_certificate", "chain_and_time_stamp", "dual", "dressed"};

INSTANTIATE_TEST_SUITE_P(Books, SignedBookTest,
                         ::testing::Values(kSigned, kChainSigned, kDualSigned, kDressedSigned),
                         [](const auto& info) { return std::string(kSignedNames[info.index]); });

// The chain and time stamp of today's signing services, and a second signature besides, take
// more room than the launcher looks through behind a book's end.
TEST(SignedBookRoom, ThePublishersSignaturesAreLargerThanTheScanAtTheEnd) {
  EXPECT_GT(CertificateTableSize(kChainSigned), 10000);
  EXPECT_GT(CertificateTableSize(kDualSigned), CertificateTableSize(kChainSigned));
}

// Neither the scan at the end nor the signature's place finds these books.
TEST(SignedBookRoom, ABookOutOfReachIsADamagedBook) {
  const std::string folder = BookFolder();
  for (const std::string& book : {kChangedSigned, kOutsideSigned}) {
    SCOPED_TRACE(book);
    const e2e::RunOutcome run = e2e::FollowToEnd(e2e::Process::Start(book), kBound);
    EXPECT_TRUE(run.ToldDamaged()) << run.Describe();
    EXPECT_EQ(Attributes(folder), INVALID_FILE_ATTRIBUTES);
  }
}

// The build tree's Linux path of bookpack.exe, as the wine process sees it.
std::filesystem::path BookpackExe() {
  std::string path = BOOKPACK_EXE;
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

TEST(SignedBookReport, VerifyAndListShowTheSignature) {
  const testsupport::ScratchFolder scratch("signed-report");
  for (const std::string& book : {kSigned, kChainSigned, kDualSigned}) {
    SCOPED_TRACE(book);
    const bookpack::testing::ToolResult verify =
        bookpack::testing::RunTool(BookpackExe(), {"verify", book}, scratch);
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    const std::regex signature(
        "(^|\n)signature: [0-9]+ bytes at offset [0-9]+; [0-7] bytes of padding between the book "
        "trailer and it");
    EXPECT_TRUE(std::regex_search(verify.out, signature)) << verify.out;

    const bookpack::testing::ToolResult list =
        bookpack::testing::RunTool(BookpackExe(), {"list", book, "--json"}, scratch);
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("\"present\": true"), std::string::npos) << list.out;
  }
}

// Signing after dressing keeps what the dressing put in: the texts and the icon's images.
TEST(SignedBookReport, ADressedBookSignsAndKeepsItsLook) {
  const testsupport::ScratchFolder scratch("signed-report");
  const bookpack::testing::ToolResult verify =
      bookpack::testing::RunTool(BookpackExe(), {"verify", kDressedSigned}, scratch);
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find("signature: "), std::string::npos) << verify.out;
  const bookpack::testing::ToolResult list =
      bookpack::testing::RunTool(BookpackExe(), {"list", kDressedSigned, "--json"}, scratch);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find("\"present\": true"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\"FileDescription\": \"Sample book\""), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\"fileVersion\": \"3.2.1.0\""), std::string::npos) << list.out;
}

TEST(SignedBookReport, VerifyFailsABookOutOfTheLaunchersReachAndSaysWhy) {
  const testsupport::ScratchFolder scratch("signed-report");
  const struct {
    const std::string& book;
    const char* said;
  } cases[] = {
      {kChangedSigned, "bytes in front of the signature; the launcher finds a book only"},
      {kOutsideSigned, "this file holds no book package"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.book);
    const bookpack::testing::ToolResult verify =
        bookpack::testing::RunTool(BookpackExe(), {"verify", c.book}, scratch);
    EXPECT_NE(verify.exitCode, 0) << verify.out;
    EXPECT_NE(verify.out.find(c.said), std::string::npos) << verify.out;
  }
}

}  // namespace
