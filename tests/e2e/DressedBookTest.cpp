// A book dressed with its publisher's icon and version texts, made from the launcher under
// test as bookpack makes it, read back through the system (the version functions, icon
// extraction, the image loader's checksum) and run through the launcher's routes, the desktop
// viewer's too: its forms load from the rewritten resource section.
#include <windows.h>
#include <imagehlp.h>
#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/Handles.h"
#include "tests/e2e/BookFiles.h"
#include "tests/e2e/LauncherUnderTest.h"
#include "tests/e2e/MessageBoxes.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/TopWindows.h"
#include "tests/support/IconFiles.h"
#include "tests/support/viewer/FakeViewer.h"
#include "tests/support/viewer/ViewerRegistry.h"
#include "tests/support/win/DrawingHandles.h"
#include "tools/bookpack/stub/StubDressing.h"

namespace e2e {
namespace {

using book::testing::TestBook;
using book::testing::ToBytes;

// Checks that rewriting the launcher's resources leaves a file that the system can read and that
// still runs. The fixture writes an icon file, dresses the launcher's bytes with it and the texts,
// and keeps the result both as stub_ and as the prefix of book_. A test adjusts book_ first, then
// writes stub_ or book_.Build() to the scratch folder, and either reads that file back or starts
// it and follows its windows and exit code. Waits are bounded by kBound in milliseconds, so a
// launcher that hangs fails the test instead of stalling it.
constexpr DWORD kBound = 60000;
// UTF-8, with characters of two, three and four bytes. The literal is split before "dition"
// because a hexadecimal escape takes in every hex digit that follows, and d is one.
constexpr char kTitle[] =
    "The Lighthouse Cat \xE2\x80\x94 \xC3\x89"
    "dition \xF0\x9F\x90\x88";
// The same text in UTF-16, as the version functions return it. The last character lies beyond 16
// bits and so takes a surrogate pair, D83D DC08. The two constants must be changed together.
constexpr wchar_t kTitleWide[] =
    L"The Lighthouse Cat \x2014 \x00C9"
    L"dition \xD83D\xDC08";
constexpr uint32_t kSizes[] = {16, 32, 48};

// Gives each image a seed of its own: 113 for 16 pixels, 225 for 32 and 337 for 48. The fixture
// draws with it and the icon test works out the expected colours from it, so both must use this
// function.
uint32_t Seed(uint32_t size) { return size * 7 + 1; }

// The launcher window carries the publisher's title, read whole (the ANSI caption would lose
// the characters outside the code page).
bool IsDressedLauncherWindow(const WindowInfo& w) {
  return w.Shown() && w.className != kDialogClass && WideTextOf(w.handle) == kTitleWide;
}

class DressedBook : public ::testing::Test {
 protected:
  DressedBook() {
    std::vector<testsupport::IconFileImage> images;
    for (uint32_t size : kSizes)
      images.push_back({size, testsupport::BitmapIconImage(size, Seed(size))});
    // The dressing options carry a path, not the image, so the icon file must be on disk before
    // PrepareDressing is called.
    WriteWholeFile(IconPath(), testsupport::IconFileOf(images));
    bookpack::DressingOptions options;
    options.icon = IconPath();
    options.title = kTitle;
    options.publisher = "Harbour Press";
    options.version = "2.1.7.9";
    options.copyright = "\xC2\xA9 2026 Harbour Press";
    stub_ = bookpack::DressStub(LauncherBytes(), bookpack::PrepareDressing(options), "launcher");
    book_.id = NewBookId();
    book_.prefix = stub_;
  }
  ~DressedBook() override { RemoveTree(BookFolder(book_.id)); }

  std::string IconPath() const { return scratch_.Path() + "\\book.ico"; }
  std::string ExePath() const { return scratch_.Path() + "\\DressedBook.exe"; }
  std::wstring WideExePath() const {
    const std::string path = ExePath();  // ASCII: the scratch folder's name is the test's own
    return std::wstring(path.begin(), path.end());
  }

  TestBook book_;
  Bytes stub_;
  ScratchFolder scratch_;
};

// Gives nothing when the file has no version block or the block lacks the key, so a comparison
// with an expected text fails rather than crashes.
std::optional<std::wstring> VersionText(const std::wstring& file, const wchar_t* key) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return std::nullopt;
  wchar_t* text = nullptr;
  UINT length = 0;
  // The table is named by language and code page: 0409 is US English and 04B0 is 1200, Unicode.
  // Texts stored under another pair are not found here.
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
  if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length))
    return std::nullopt;
  return std::wstring(text, length && text[length - 1] == 0 ? length - 1 : length);
}

// The icon's pixels as 0xAARRGGBB, top row first.
std::vector<uint32_t> IconPixels(HICON icon, int& width, int& height) {
  ICONINFO info{};
  // Width and height stay untouched on failure; the caller starts them at 0, so its size checks
  // then fail.
  if (!GetIconInfo(icon, &info)) return {};
  // GetIconInfo creates both bitmaps for the caller, who has to delete them, the mask too although
  // it is not read here.
  const TBitmapHandle colour(info.hbmColor);
  const TBitmapHandle mask(info.hbmMask);
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  width = bitmap.bmWidth;
  height = bitmap.bmHeight;
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof request.bmiHeader;
  request.bmiHeader.biWidth = width;
  request.bmiHeader.biHeight = -height;  // top row first
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  // At 32 bits a pixel the rows need no padding, so the pixel at row and column lies at row *
  // width + column.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  const TWindowDC screen(nullptr);
  GetDIBits(screen.Get(), info.hbmColor, 0, static_cast<UINT>(height), pixels.data(), &request,
            DIB_RGB_COLORS);
  return pixels;
}

// The system reads the publisher's texts and version numbers back from the file.
TEST_F(DressedBook, TheFilesPropertiesShowThePublishersTexts) {
  WriteWholeFile(ExePath(), book_.Build());
  EXPECT_EQ(VersionText(WideExePath(), L"FileDescription"), std::wstring(kTitleWide));
  EXPECT_EQ(VersionText(WideExePath(), L"ProductName"), std::wstring(kTitleWide));
  EXPECT_EQ(VersionText(WideExePath(), L"CompanyName"), std::wstring(L"Harbour Press"));
  EXPECT_EQ(VersionText(WideExePath(), L"LegalCopyright"),
            std::wstring(L"\x00A9 2026 Harbour Press"));
  EXPECT_EQ(VersionText(WideExePath(), L"FileVersion"), std::wstring(L"2.1.7.9"));

  DWORD ignored = 0;
  std::vector<unsigned char> block(GetFileVersionInfoSizeW(WideExePath().c_str(), &ignored));
  ASSERT_FALSE(block.empty());
  ASSERT_TRUE(GetFileVersionInfoW(WideExePath().c_str(), 0, static_cast<DWORD>(block.size()),
                                  block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Each half packs two numbers, the first in the high word: 2.1 becomes 0x00020001 and 7.9
  // becomes 0x00070009.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020001u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00070009u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020001u);
}

// One icon group with the publisher's images: the shell's sizes come out pixel for pixel.
TEST_F(DressedBook, TheIconIsThePublishers) {
  WriteWholeFile(ExePath(), book_.Build());
  // Index -1 with no arrays asks for the number of icons and extracts none.
  EXPECT_EQ(ExtractIconExW(WideExePath().c_str(), -1, nullptr, nullptr, 0), 1u) << "one icon group";
  HICON large = nullptr;
  HICON small = nullptr;
  // The large and the small icon are counted separately, so one group gives 2. The caller owns
  // both handles.
  ASSERT_EQ(ExtractIconExW(WideExePath().c_str(), 0, &large, &small, 1), 2u);
  const TIconHandle largeOwner(large);
  const TIconHandle smallOwner(small);
  struct Case {
    HICON icon;
    int expectedSize;
    bool publishersPixels;  // drawn from the publisher's image of that size, not scaled
  };
  // Mapped for its resources only; none of the launcher's code runs in the test.
  TModuleHandle module(
      LoadLibraryExW(WideExePath().c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  ASSERT_TRUE(module);
  const TIconHandle loaded48(
      static_cast<HICON>(LoadImageW(module.Get(), MAKEINTRESOURCEW(1), IMAGE_ICON, 48, 48, 0)));
  ASSERT_TRUE(loaded48);
  // Wine hands out the small icon scaled down from a larger image rather than the 16-pixel
  // one, so only its size is compared.
  for (const Case& c :
       {Case{large, GetSystemMetrics(SM_CXICON), true},
        Case{small, GetSystemMetrics(SM_CXSMICON), false}, Case{loaded48.Get(), 48, true}}) {
    SCOPED_TRACE(c.expectedSize);
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = IconPixels(c.icon, width, height);
    ASSERT_EQ(width, c.expectedSize);
    ASSERT_EQ(height, c.expectedSize);
    const auto size = static_cast<uint32_t>(c.expectedSize);
    // The system's icon size follows the display settings. At 40 pixels, say, no image of that
    // size exists and the icon is scaled, so only its size can be checked.
    if (!c.publishersPixels ||
        std::find(std::begin(kSizes), std::end(kSizes), size) == std::end(kSizes))
      continue;
    for (uint32_t row = 0; row < size; ++row) {
      // One pixel from the middle column stands for its row: at size 32, row 5 is read at 5 * 32 +
      // 16 = 176. The mask drops the alpha byte, which is not compared.
      EXPECT_EQ(pixels[row * size + size / 2] & 0x00FFFFFFu,
                testsupport::IconRowColour(Seed(size), row) & 0x00FFFFFFu)
          << "row " << row;
    }
  }
}

// The image loader's own checksum agrees with the one written into the header.
TEST_F(DressedBook, TheHeaderChecksumIsTheLoaders) {
  const std::string stubPath = scratch_.Path() + "\\stub.exe";
  WriteWholeFile(stubPath, stub_);
  DWORD inHeader = 0, computed = 0;
  // The sum covers the whole file, so it is taken of the stub alone, before any package is added.
  ASSERT_EQ(MapFileAndCheckSumA(stubPath.c_str(), &inHeader, &computed), CHECKSUM_SUCCESS);
  EXPECT_EQ(inHeader, computed);
  EXPECT_NE(inHeader, 0u);
}

// The launcher's own routes, with its forms read from the rewritten section.
TEST_F(DressedBook, NoPackageSaysTheBookIsDamagedUnderItsTitle) {
  WriteWholeFile(ExePath(), stub_);
  const Process process = Process::Start(ExePath());
  const auto box = WaitForMessageBox(process, "", kBound);
  ASSERT_TRUE(box) << Summary(TopWindowsOf(process.Id()));
  EXPECT_EQ(WideTextOf(box->handle), kTitleWide);
  EXPECT_EQ(box->text, kDamagedBookText);
  Dismiss(*box);
  EXPECT_EQ(process.Wait(kBound), kDamagedBookExitCode);
}

// The window's caption and the application title (the taskbar button's label) are the
// publisher's title.
TEST_F(DressedBook, BrowserRouteShowsTheWindowAndRemovesTheFolder) {
  WriteWholeFile(ExePath(), book_.Build());
  const Process process = Process::Start(ExePath());
  const auto window = WaitForWindow(process, IsDressedLauncherWindow, kBound);
  ASSERT_TRUE(window) << Summary(TopWindowsOf(process.Id()));
  EXPECT_EQ(ApplicationTitleOf(process), std::wstring(kTitleWide));

  EXPECT_TRUE(FileExists(BookFolder(book_.id) + "\\" + book_.mainFile));
  PostClose(window->handle);
  EXPECT_EQ(process.Wait(kBound), 0u);
  EXPECT_FALSE(FolderExists(BookFolder(book_.id)));
}

TEST_F(DressedBook, TheProgressDialogAppearsWithItsBarAndAbortEndsTheRun) {
  book_.entries.clear();
  for (int i = 0; i < 3000; ++i)
    book_.entries.push_back({"pages\\page" + std::to_string(i) + ".html", Bytes(512, 'p')});
  book_.mainFile = "pages\\page0.html";
  WriteWholeFile(ExePath(), book_.Build());
  const Process process = Process::Start(ExePath());
  const auto dialog = WaitForProgressDialog(process, kBound);
  ASSERT_TRUE(dialog) << Summary(TopWindowsOf(process.Id()));
  EXPECT_NE(dialog->bar, nullptr);
  ASSERT_NE(dialog->abort, nullptr);
  PostClick(dialog->abort);
  const RunWatch run = WatchUntilExit(process, kBound);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_FALSE(FolderExists(BookFolder(book_.id)));
  for (const WindowInfo& window : run.shownWindows) EXPECT_FALSE(IsDressedLauncherWindow(window));
}

TEST_F(DressedBook, RunDirectOpensThroughTheShell) {
  // Registered before the launcher starts and kept to the end of the test, since the shell looks
  // the type up when the book is opened.
  const MarkerFileType marked(".qvdress");
  book_.mainFile = "book.qvdress";
  book_.entries.push_back({book_.mainFile, ToBytes("a book to open")});
  book_.runDirect = 1;
  WriteWholeFile(ExePath(), book_.Build());
  const RunWatch run = WatchUntilExit(Process::Start(ExePath()), kBound);
  EXPECT_EQ(run.exitCode, 0u) << Summary(run.shownWindows);
  // The marker lands beside the opened file, inside the book folder, so the fixture's clean-up
  // takes it away too.
  const std::string marker =
      MarkerFileType::MarkerFor(BookFolder(book_.id) + "\\" + book_.mainFile);
  bool opened = false;
  // The marker is written by a cmd process of its own, which may still be at work when the
  // launcher has ended, so its file is polled for.
  for (ULONGLONG deadline = GetTickCount64() + kBound; !opened && GetTickCount64() < deadline;
       Sleep(50)) {
    opened = FileExists(marker);
  }
  EXPECT_TRUE(opened) << marker;
}

// The desktop viewer's route: an ".opf" book goes to the viewer that the registry names, the
// launcher waits for it without a window of its own, and removes the book once it has ended.
TEST_F(DressedBook, OpfBookGoesToTheRegisteredViewerAndIsRemovedWhenItEnds) {
  std::string viewer = QUIVO_E2E_FAKEVIEWER;
  std::replace(viewer.begin(), viewer.end(), '/', '\\');
  TViewerRegistration registration;
  registration.SetPath(viewer);
  const TFakeViewerLog log(scratch_.Path() + "\\viewer.log");
  const TScopedEnvironment lifetime("FAKEVIEWER_LIVE_MS", "3000");
  book_.mainFile = "book.opf";
  book_.entries.push_back({book_.mainFile, ToBytes("<package/>")});
  WriteWholeFile(ExePath(), book_.Build());

  const Process process = Process::Start(ExePath());
  std::vector<TViewerStart> starts;
  for (const ULONGLONG deadline = GetTickCount64() + kBound;
       starts.empty() && process.Running() && GetTickCount64() < deadline; Sleep(50))
    starts = log.Starts();
  ASSERT_EQ(starts.size(), 1u) << "the viewer was not started";
  const std::string folder = BookFolder(book_.id);
  EXPECT_EQ(starts[0].commandLine, ViewerCommandLine(viewer, folder + "\\" + book_.mainFile));
  for (const auto& entry : book_.entries)
    EXPECT_TRUE(FileExists(folder + "\\" + entry.name)) << entry.name << " is there for the viewer";
  EXPECT_TRUE(process.Running()) << "the launcher waits for the viewer";

  const RunWatch run = WatchUntilExit(process, kBound);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(ProcessEnded(starts[0].processId)) << "the launcher ended before the viewer";
  EXPECT_FALSE(FolderExists(folder));
  for (const WindowInfo& window : run.shownWindows) EXPECT_FALSE(IsDressedLauncherWindow(window));
}

}  // namespace
}  // namespace e2e
