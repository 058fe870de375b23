// A signed book under the real launcher: the signature behind the package leaves the trailer
// within the launcher's reach, so the book opens as an unsigned one does; a signature too
// large for that room leaves the launcher without a book, which is why verify fails it.
// The books are made and signed on the host by signed-book-prepare.sh.
#include <gtest/gtest.h>
#include <windows.h>

#include "BookFiles.h"
#include "FileStreams.h"
#include "PackageReader.h"
#include "Process.h"
#include "TopWindows.h"

namespace {

const std::string kSigned = SIGNED_BOOKS "\\book-signed.exe";
const std::string kTooBig = SIGNED_BOOKS "\\book-too-big.exe";
constexpr DWORD kBound = 60000;

std::string BookFolder() {
  bookpack::FileSource source{std::filesystem::path(kSigned)};
  book::PackageReader reader(source);
  EXPECT_TRUE(reader.FindTrailer());
  EXPECT_EQ(reader.ReadHeader(), book::ReadStatus::Ok);
  return e2e::BookRootFolder() + "\\" + reader.Header().BookId;
}

bool IsLauncherWindow(const e2e::WindowInfo& w) { return w.Shown() && w.caption == "Pagorin Quivo"; }

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

TEST(SignedBookTest, TheLauncherFindsAndOpensASignedBook) {
  const std::string folder = BookFolder();
  const e2e::Process process = e2e::Process::Start(kSigned);
  const auto window = e2e::WaitForWindow(process, IsLauncherWindow, kBound);
  ASSERT_TRUE(window) << e2e::Summary(e2e::TopWindowsOf(process.Id()));
  EXPECT_NE(Attributes(folder + "\\index.html"), INVALID_FILE_ATTRIBUTES);
  e2e::PostClose(window->handle);
  EXPECT_EQ(process.Wait(kBound), 0u);
  EXPECT_EQ(Attributes(folder), INVALID_FILE_ATTRIBUTES);
}

TEST(SignedBookTest, ASignatureBeyondTheRoomHidesTheBook) {
  const std::string folder = BookFolder();
  const e2e::Process process = e2e::Process::Start(kTooBig);
  const e2e::RunWatch run = e2e::WatchUntilExit(process, kBound);
  EXPECT_EQ(run.exitCode, 0u);  // the launcher ends quietly when it finds no package
  for (const e2e::WindowInfo& w : run.shownWindows) EXPECT_FALSE(IsLauncherWindow(w));
  EXPECT_EQ(Attributes(folder), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
