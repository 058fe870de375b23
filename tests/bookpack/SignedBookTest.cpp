// A signed book under the real launcher: the signature behind the package leaves the trailer
// within the launcher's reach, so the book opens as an unsigned one does; a signature too
// large for that room leaves the launcher without a book, which is why verify fails it.
// Also what bookpack.exe verify and list say of both books. The books are made and signed on
// the host by signed-book-prepare.sh, the set-up fixture these tests require.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "tests/e2e/BookFiles.h"
#include "tools/bookpack/FileStreams.h"
#include "BookFormat/PackageReader.h"
#include "tests/e2e/Process.h"
#include "tests/bookpack/ToolRun.h"
#include "tests/e2e/TopWindows.h"

namespace {

const std::string kSigned = SIGNED_BOOKS "\\book-signed.exe";
const std::string kTooBig = SIGNED_BOOKS "\\book-too-big.exe";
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
  return w.Shown() && w.caption == "Pagorin Quivo";
}

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

class SignedBookTest : public ::testing::TestWithParam<std::string> {};

// Plain, and dressed with an icon and version texts before signing.
TEST_P(SignedBookTest, TheLauncherFindsAndOpensASignedBook) {
  const std::string folder = BookFolder(GetParam());
  const e2e::Process process = e2e::Process::Start(GetParam());
  const auto window = e2e::WaitForWindow(process, IsLauncherWindow, kBound);
  ASSERT_TRUE(window) << e2e::Summary(e2e::TopWindowsOf(process.Id()));
  EXPECT_NE(Attributes(folder + "\\index.html"), INVALID_FILE_ATTRIBUTES);
  e2e::PostClose(window->handle);
  EXPECT_EQ(process.Wait(kBound), 0u);
  EXPECT_EQ(Attributes(folder), INVALID_FILE_ATTRIBUTES);
}

INSTANTIATE_TEST_SUITE_P(Books, SignedBookTest, ::testing::Values(kSigned, kDressedSigned),
                         [](const auto& info) { return info.index == 0 ? "plain" : "dressed"; });

TEST(SignedBookRoom, ASignatureBeyondTheRoomHidesTheBook) {
  const std::string folder = BookFolder();
  const e2e::Process process = e2e::Process::Start(kTooBig);
  const e2e::RunWatch run = e2e::WatchUntilExit(process, kBound);
  EXPECT_EQ(run.exitCode, 0u);  // the launcher ends quietly when it finds no package
  for (const e2e::WindowInfo& w : run.shownWindows) EXPECT_FALSE(IsLauncherWindow(w));
  EXPECT_EQ(Attributes(folder), INVALID_FILE_ATTRIBUTES);
}

// The build tree's Linux path of bookpack.exe, as the wine process sees it.
std::filesystem::path BookpackExe() {
  std::string path = BOOKPACK_EXE;
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

TEST(SignedBookReport, VerifyAndListShowTheSignature) {
  const testsupport::ScratchFolder scratch("signed-report");
  const bookpack::testing::ToolResult verify =
      bookpack::testing::RunTool(BookpackExe(), {"verify", kSigned}, scratch);
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
  const std::regex signature(
      "(^|\n)signature: [0-9]+ bytes at offset [0-9]+; [0-9]+ bytes follow the book trailer, "
      "[0-9]+ % of the 7999");
  EXPECT_TRUE(std::regex_search(verify.out, signature)) << verify.out;

  const bookpack::testing::ToolResult list =
      bookpack::testing::RunTool(BookpackExe(), {"list", kSigned, "--json"}, scratch);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find("\"present\": true"), std::string::npos) << list.out;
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

TEST(SignedBookReport, VerifyFailsASignatureThatHidesTheTrailerAndSaysWhy) {
  const testsupport::ScratchFolder scratch("signed-report");
  const bookpack::testing::ToolResult verify =
      bookpack::testing::RunTool(BookpackExe(), {"verify", kTooBig}, scratch);
  EXPECT_NE(verify.exitCode, 0) << verify.out;
  EXPECT_NE(verify.out.find("more than the 7999 the launcher looks through"), std::string::npos)
      << verify.out;
}

}  // namespace
