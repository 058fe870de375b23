// The launcher as a reader meets it: a book executable (a copy of the launcher with a package
// appended) is started, its windows are read and driven, and the book folder and exit code are
// checked afterwards. Set QUIVO_E2E_LAUNCHER to test another launcher build.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>

#include <gtest/gtest.h>

#include "platform/base/Handles.h"
#include "tests/e2e/BookFiles.h"
#include "tests/e2e/LauncherUnderTest.h"
#include "tests/e2e/MessageBoxes.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/RunFollower.h"
#include "tests/e2e/TopWindows.h"
#include "tests/support/LayoutSizes.h"
#include "tests/support/PackageLayout.h"
#include "tests/support/viewer/FakeViewer.h"
#include "tests/support/viewer/ViewerRegistry.h"
#include "tests/support/win/RegistryViews.h"

namespace e2e {
namespace {

using book::testing::PackageLayout;
using book::testing::TestBook;
using book::testing::ToBytes;

constexpr DWORD kBound = 60000;
constexpr char kBookExe[] = "QuivoBook.exe";
constexpr char kMarkedExtension[] = ".qvtest";
// Arguments that a reader might type; the launcher must ignore them.
constexpr char kStrayArguments[] = "extra \"two words\" /x -y C:\\book.qvtest";

// Every test gets its own book id, scratch folder and book executable, and leaves no book
// folder behind.
class LauncherRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { markedType = std::make_unique<MarkerFileType>(kMarkedExtension); }
  static void TearDownTestSuite() { markedType.reset(); }

  LauncherRun() {
    book_.id = NewBookId();
    book_.prefix = LauncherBytes();
  }
  ~LauncherRun() override { RemoveTree(BookFolder(book_.id)); }

  std::string Folder() const { return BookFolder(book_.id); }
  std::string ExePath() const { return scratch_.Path() + "\\" + kBookExe; }

  void Write(const Bytes& file) const { WriteWholeFile(ExePath(), file); }
  Process Start(const std::string& arguments = "") const {
    return Process::Start(ExePath(), arguments);
  }
  // Runs the book to its end, recording the windows it showed on the way.
  RunWatch Run(const std::string& arguments = "") const {
    const Process process = Start(arguments);
    return WatchUntilExit(process, kBound);
  }

  // A book for the desktop viewer.
  void WriteOpfBook() {
    book_.mainFile = "book.opf";
    book_.entries.push_back({book_.mainFile, ToBytes("<package/>")});
    Write(book_.Build());
  }

  // A book whose main file opens through the marker file type.
  void UseMarkedMainFile(uint8_t runDirect) {
    book_.mainFile = std::string("book") + kMarkedExtension;
    book_.entries.push_back({book_.mainFile, ToBytes("a book to open")});
    book_.runDirect = runDirect;
  }
  std::string Marker() const { return MarkerFileType::MarkerFor(Folder() + "\\" + book_.mainFile); }

  // The main file has been opened through the shell when its marker appears.
  bool MarkerAppears(DWORD timeoutMs) const {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    do {
      if (FileExists(Marker())) return true;
      Sleep(50);
    } while (GetTickCount64() < deadline);
    return false;
  }

  std::vector<std::string> EntryNames() const {
    std::vector<std::string> names;
    for (const auto& entry : book_.entries) {
      names.push_back(entry.name);
      // Folders of entries in subfolders are listed too.
      for (size_t cut = entry.name.find('\\'); cut != std::string::npos;
           cut = entry.name.find('\\', cut + 1))
        names.push_back(entry.name.substr(0, cut));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
  }

  TestBook book_;
  ScratchFolder scratch_;
  static inline std::unique_ptr<MarkerFileType> markedType;
};

// ---- the launch decision -------------------------------------------------------------------

class WithAndWithoutArguments : public LauncherRun,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(WithAndWithoutArguments, NoPackageSaysTheBookIsDamaged) {
  WriteWholeFile(ExePath(), LauncherBytes());
  const std::vector<std::string> before = ListTree(BookRootFolder());
  const RunOutcome run = FollowToEnd(Start(GetParam()), kBound);
  EXPECT_TRUE(run.ToldDamaged()) << run.Describe();
  EXPECT_EQ(ListTree(BookRootFolder()), before);
}

TEST_P(WithAndWithoutArguments, RunDirectOpensThroughTheShellAndKeepsTheFiles) {
  UseMarkedMainFile(1);
  Write(book_.Build());
  const RunWatch run = Run(GetParam());
  ASSERT_EQ(run.exitCode, 0u) << Summary(run.shownWindows);
  EXPECT_TRUE(MarkerAppears(kBound)) << Marker();
  for (const std::string& name : EntryNames())
    EXPECT_TRUE(FileExists(Folder() + "\\" + name) || FolderExists(Folder() + "\\" + name)) << name;
  for (const WindowInfo& window : run.shownWindows)
    EXPECT_FALSE(IsLauncherWindow(window)) << "the shell route shows no launcher window";
}

TEST_P(WithAndWithoutArguments, BrowserRouteShowsTheWindowAndRemovesTheFolderWhenClosed) {
  Write(book_.Build());
  const Process process = Start(GetParam());
  const auto window = WaitForWindow(process, IsLauncherWindow, kBound);
  ASSERT_TRUE(window) << Summary(TopWindowsOf(process.Id()));
  // An undressed book keeps the program's own title, in the caption and on the taskbar.
  EXPECT_EQ(WideTextOf(window->handle), L"Pagorin Quivo");
  EXPECT_EQ(ApplicationTitleOf(process), std::wstring(L"Pagorin Quivo"));
  EXPECT_TRUE(FileExists(Folder() + "\\" + book_.mainFile)) << "the book is there while shown";
  PostClose(window->handle);
  EXPECT_EQ(process.Wait(kBound), 0u);
  EXPECT_FALSE(FolderExists(Folder()));
}

INSTANTIATE_TEST_SUITE_P(Arguments, WithAndWithoutArguments, ::testing::Values("", kStrayArguments),
                         [](const auto& info) { return info.index == 0 ? "none" : "stray"; });

TEST_F(LauncherRun, RunDirectOpfInCapitalsTakesTheViewerRoute) {
  if (ViewerRegistered()) GTEST_SKIP() << "a desktop book viewer is registered on this machine";
  book_.mainFile = "Book.OPF";
  book_.entries.push_back({book_.mainFile, ToBytes("<package/>")});
  book_.runDirect = 1;
  Write(book_.Build());
  const RunWatch run = Run();
  EXPECT_EQ(run.exitCode, 0u);
  // With no viewer registered the launcher route ends at once and removes the book.
  EXPECT_FALSE(FolderExists(Folder()));
  for (const WindowInfo& window : run.shownWindows) EXPECT_FALSE(IsLauncherWindow(window));
}

// The fake desktop viewer registered for one test, the same path in both registry views so
// that a test holds whichever view a build reads, running for liveMs once started, with the
// log of its starts.
class RegisteredFakeViewer {
 public:
  RegisteredFakeViewer(const std::string& logFolder, const char* liveMs)
      : view32_(KEY_WOW64_32KEY),
        log_(logFolder + "\\viewer.log"),
        lifetime_("FAKEVIEWER_LIVE_MS", liveMs) {
    std::replace(path_.begin(), path_.end(), '/', '\\');
    ownView_.SetPath(path_);
    view32_.SetPath(path_);
  }
  const std::string& Path() const { return path_; }
  // The viewer's starts once there is one (or the launcher ended, or the bound passed).
  std::vector<TViewerStart> WaitForStart(const Process& launcher) const {
    std::vector<TViewerStart> starts;
    for (const ULONGLONG deadline = GetTickCount64() + kBound;
         starts.empty() && launcher.Running() && GetTickCount64() < deadline; Sleep(50))
      starts = log_.Starts();
    return starts;
  }

 private:
  std::string path_ = QUIVO_E2E_FAKEVIEWER;
  TViewerRegistration ownView_;
  TViewerRegistration view32_;
  const TFakeViewerLog log_;
  const TScopedEnvironment lifetime_;
};

// The desktop viewer's route through the whole program: the registered viewer gets the book's
// path, the launcher waits for it without a window of its own, and removes the book after it.
TEST_F(LauncherRun, OpfBookGoesToTheRegisteredViewerAndIsRemovedWhenItEnds) {
  const RegisteredFakeViewer viewer(scratch_.Path(), "3000");
  WriteOpfBook();
  const Process process = Start();
  const std::vector<TViewerStart> starts = viewer.WaitForStart(process);
  ASSERT_EQ(starts.size(), 1u) << "the viewer was not started";
  EXPECT_EQ(starts[0].commandLine,
            ViewerCommandLine(viewer.Path(), Folder() + "\\" + book_.mainFile));
  EXPECT_TRUE(FileExists(Folder() + "\\" + book_.mainFile)) << "the book is there for the viewer";
  EXPECT_TRUE(process.Running()) << "the launcher waits for the viewer";

  const RunWatch run = WatchUntilExit(process, kBound);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(ProcessEnded(starts[0].processId)) << "the launcher ended before the viewer";
  EXPECT_FALSE(FolderExists(Folder()));
  for (const WindowInfo& window : run.shownWindows) EXPECT_FALSE(IsLauncherWindow(window));
}

// ---- the session's end -----------------------------------------------------------------------

// Log-off or shut-down as the system tells a program: WM_QUERYENDSESSION, then WM_ENDSESSION,
// after which the system may end the process at any moment. Sent to the given window; true
// when the program agreed to end.
bool EndSessionThrough(HWND window) {
  DWORD_PTR agreed = 0;
  SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, kBound,
                      &agreed);
  DWORD_PTR ignored = 0;
  // The process may end before it answers.
  SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, kBound,
                      &ignored);
  return agreed != 0;
}

TEST_F(LauncherRun, TheSessionsEndClosesTheWindowAndRemovesTheFolder) {
  Write(book_.Build());
  const Process process = Start();
  const auto window = WaitForWindow(process, IsLauncherWindow, kBound);
  ASSERT_TRUE(window) << Summary(TopWindowsOf(process.Id()));
  ASSERT_TRUE(FileExists(Folder() + "\\" + book_.mainFile));
  EXPECT_TRUE(EndSessionThrough(window->handle));
  EXPECT_FALSE(FolderExists(Folder())) << "still there when the system may end the process";
  EXPECT_EQ(process.Wait(kBound), 0u);
}

// The viewer's route has no window shown: the system tells the application window.
TEST_F(LauncherRun, TheSessionsEndDuringTheViewerWaitRemovesTheFolder) {
  // The viewer would read the book for a minute; the session ends long before.
  const RegisteredFakeViewer viewer(scratch_.Path(), "60000");
  WriteOpfBook();
  const Process process = Start();
  const std::vector<TViewerStart> starts = viewer.WaitForStart(process);
  ASSERT_EQ(starts.size(), 1u) << "the viewer was not started";
  HWND application = nullptr;
  for (const WindowInfo& w : TopWindowsOf(process.Id()))
    if (w.className == "TApplication") application = w.handle;
  ASSERT_NE(application, nullptr) << Summary(TopWindowsOf(process.Id()));
  EXPECT_TRUE(EndSessionThrough(application));
  EXPECT_FALSE(FolderExists(Folder())) << "still there when the system may end the process";
  EXPECT_EQ(process.Wait(kBound), 0u);
  const TKernelHandle viewerProcess(OpenProcess(PROCESS_TERMINATE, FALSE, starts[0].processId));
  if (viewerProcess) TerminateProcess(viewerProcess.Get(), 0);
}

// Shown by the launcher window rather than ended at once as the shell route would.
TEST_F(LauncherRun, RunDirectByteOtherThanOneCountsAsNotSet) {
  book_.runDirect = 2;
  Write(book_.Build());
  const Process process = Start();
  const auto window = WaitForWindow(process, IsLauncherWindow, kBound);
  ASSERT_TRUE(window) << Summary(TopWindowsOf(process.Id()));
  PostClose(window->handle);
  EXPECT_EQ(process.Wait(kBound), 0u);
  EXPECT_FALSE(FolderExists(Folder()));
}

// The viewer's installer registers it in the 32-bit view of the registry. Whatever the launcher's
// own build, it starts the viewer found there and never one found only in the 64-bit view.
TEST_F(LauncherRun, TheViewerIsTheOneRegisteredInThe32BitView) {
  const bool oneView = !testsupport::HasTwoRegistryViews();
  const std::string viewer32 = scratch_.Path() + "\\viewer32.exe";
  const std::string viewer64 = scratch_.Path() + "\\viewer64.exe";
  ASSERT_TRUE(CopyFileA(QUIVO_E2E_FAKEVIEWER, viewer32.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(QUIVO_E2E_FAKEVIEWER, viewer64.c_str(), FALSE));
  book_.mainFile = "book.opf";
  book_.entries.push_back({book_.mainFile, ToBytes("<package/>")});
  Write(book_.Build());
  const std::string bookPath = Folder() + "\\" + book_.mainFile;

  struct Case {
    const char* name;
    bool in32;
    bool in64;
    const std::string* expected;  // the viewer started, or null for none
  };
  const Case cases[] = {
      {"32-bit view only", true, false, &viewer32},
      {"64-bit view only", false, true, nullptr},
      {"both views, different viewers", true, true, &viewer32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A 32-bit Windows has one view only, where both registrations would land.
    if (oneView && c.in64) continue;
    const TFakeViewerLog log(scratch_.Path() + "\\viewer.log");
    TViewerRegistration registration32(KEY_WOW64_32KEY);
    TViewerRegistration registration64(KEY_WOW64_64KEY);
    if (c.in32) registration32.SetPath(viewer32);
    if (c.in64) registration64.SetPath(viewer64);
    const RunWatch run = Run();
    EXPECT_EQ(run.exitCode, 0u);
    const std::vector<TViewerStart> starts = log.Starts();
    if (c.expected) {
      ASSERT_EQ(starts.size(), 1u);
      EXPECT_EQ(starts[0].commandLine, ViewerCommandLine(*c.expected, bookPath));
    } else {
      EXPECT_TRUE(starts.empty()) << starts.front().commandLine;
    }
    EXPECT_FALSE(FolderExists(Folder())) << "the viewer route removes the book at its end";
  }
}

// A main file that is not there ends the run quietly after extraction and keeps every file.
TEST_F(LauncherRun, MissingOrEmptyMainFileKeepsTheFolder) {
  for (const char* mainFile : {"absent.html", ""}) {
    SCOPED_TRACE(std::string("main file \"") + mainFile + "\"");
    book_.mainFile = mainFile;
    book_.id = NewBookId();
    Write(book_.Build());
    const RunWatch run = Run();
    EXPECT_EQ(run.exitCode, 0u);
    for (const WindowInfo& window : run.shownWindows) EXPECT_FALSE(IsLauncherWindow(window));
    EXPECT_EQ(ListTree(Folder()), EntryNames());
    RemoveTree(Folder());
  }
}

// ---- damaged books -------------------------------------------------------------------------

struct Damage {
  const char* name;
  void (*damage)(TestBook& book, Bytes& file);
  // The damage lies in an entry: the entries in front of it are written; otherwise nothing is.
  bool inAnEntry = false;
};

const Damage kDamages[] = {
    {"TrailerCut", [](TestBook&, Bytes& file) { file.resize(file.size() - 10); }},
    {"HeaderSize1023",
     [](TestBook&, Bytes& file) { PatchInt32(file, PackageLayout(file).headerSizeWord, 1023); }},
    {"HeaderSize1025",
     [](TestBook&, Bytes& file) { PatchInt32(file, PackageLayout(file).headerSizeWord, 1025); }},
    {"BookIdDotDot",
     [](TestBook& book, Bytes& file) {
       book.id = "..";
       file = book.Build();
     }},
    {"BookIdWithBackslash",
     [](TestBook& book, Bytes& file) {
       book.id = "abc\\def";
       file = book.Build();
     }},
    {"MainFileLeavesTheFolder",
     [](TestBook& book, Bytes& file) {
       book.mainFile = "..\\escape.html";
       file = book.Build();
     }},
    {"EntryCountAboveTableCount",
     [](TestBook& book, Bytes& file) {
       PatchInt32(file, PackageLayout(file).EntryCount(),
                  static_cast<int32_t>(book.entries.size()) + 1);
     }},
    {"EntryCutShort",
     [](TestBook& book, Bytes& file) {
       // The last entry claims more bytes than the file holds after it.
       book.entries = {{"index.html", ToBytes("<html>book</html>")},
                       {"big.bin", Bytes(5000, 0x42)}};
       file = book.Build();
       PatchInt32(file, PackageLayout(file).entries[1].dataLengthWord, 50'000'000);
     },
     true},
};

class DamagedBook : public LauncherRun, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedBook, SaysSoInOneBoxAndEndsWithTwo) {
  Bytes file = book_.Build();
  // A copy: the fixture removes the folder of its own book's id, never one of a damaged id.
  TestBook damaged = book_;
  GetParam().damage(damaged, file);
  Write(file);
  const std::vector<std::string> before = ListTree(BookRootFolder());
  const RunOutcome run = FollowToEnd(Start(), kBound);
  EXPECT_TRUE(run.ToldDamaged()) << run.Describe();
  if (GetParam().inAnEntry) {
    EXPECT_EQ(ListTree(Folder()), std::vector<std::string>{"index.html"});
  } else {
    EXPECT_EQ(ListTree(BookRootFolder()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedBook, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LauncherRun, ZeroLengthEntryIsADamagedBookAndKeepsTheEarlierEntries) {
  book_.entries = {{"first.html", ToBytes("one")},
                   {"sub\\second.html", ToBytes("two")},
                   {"empty.html", {}},
                   {"fourth.html", ToBytes("four")}};
  book_.mainFile = "first.html";
  Write(book_.Build());
  const RunOutcome run = FollowToEnd(Start(), kBound);
  EXPECT_TRUE(run.ToldDamaged()) << run.Describe();
  EXPECT_EQ(ListTree(Folder()),
            (std::vector<std::string>{"first.html", "sub", "sub\\second.html"}));
}

// A book folder made beforehand that every account may change is not the reader's alone: the
// launcher writes nothing into it and shows the book from a folder of the reader's own beside
// it, "<id>.1", which it removes when the window closes. (Wine keeps no access lists; it turns
// this one into a Unix mode that lets others write, which it then reports as a write right for
// everybody, so the refusal shows there too.)
TEST_F(LauncherRun, ABookFolderEveryAccountMayChangeLeavesTheReaderAFolderBesideIt) {
  ASSERT_EQ(SHCreateDirectoryExA(nullptr, Folder().c_str(), nullptr), ERROR_SUCCESS);
  WriteWholeFile(Folder() + "\\keep.txt", ToBytes("theirs"));
  PSECURITY_DESCRIPTOR open = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
      "D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &open, nullptr));
  const TLocalMemory openHolder(open);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(open, &present, &list, &defaulted));
  ASSERT_EQ(SetNamedSecurityInfoA(const_cast<char*>(Folder().c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr),
            ERROR_SUCCESS);
  Write(book_.Build());
  const std::string own = Folder() + ".1";
  const Process process = Start();
  const auto window = WaitForWindow(process, IsLauncherWindow, kBound);
  ASSERT_TRUE(window) << Summary(TopWindowsOf(process.Id()));
  EXPECT_TRUE(FileExists(own + "\\" + book_.mainFile));
  PostClose(window->handle);
  EXPECT_EQ(process.Wait(kBound), 0u);
  EXPECT_FALSE(FolderExists(own)) << "removed like the book folder";
  EXPECT_EQ(ListTree(Folder()), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(ReadWholeFile(Folder() + "\\keep.txt"), ToBytes("theirs"));
  RemoveTree(own);
}

// ---- errors that end in the top-level report -----------------------------------------------

class TopLevelReport : public LauncherRun {
 protected:
  // Runs the book, expects the report box, dismisses it and expects exit code 1; gives back
  // the box's text.
  std::string ReportText() {
    const Process process = Start();
    // Before the report, the error passes the system's unhandled-exception filter, which may
    // ask whether to debug the program (Wine does when no debugger starts by itself). The
    // reader declines, and the launcher's own report follows.
    for (int prompt = 0; prompt < 3; ++prompt) {
      const auto box = WaitForMessageBox(process, "", kBound);
      if (!box) break;
      if (box->caption != "Application Error") {
        std::cout << "[ system   ] \"" << box->caption << "\": " << box->text << "\n";
        Answer(*box, IDNO);
        WaitForWindowToGo(process, box->handle);
        continue;
      }
      Dismiss(*box);
      EXPECT_EQ(process.Wait(kBound), 1u);
      return box->text;
    }
    ADD_FAILURE() << "no \"Application Error\" box; windows: "
                  << Summary(TopWindowsOf(process.Id()));
    return {};
  }

  static void WaitForWindowToGo(const Process& process, HWND window) {
    for (ULONGLONG deadline = GetTickCount64() + kBound;
         IsWindow(window) && process.Running() && GetTickCount64() < deadline;)
      Sleep(10);
  }

  // "Exception <class> in module <exe> at <8 hex digits>." and the message on the next line.
  static void ExpectReport(const std::string& text, const std::string& errorClass,
                           const std::string& message) {
    const std::regex form("Exception " + errorClass + " in module " +
                          std::regex_replace(kBookExe, std::regex(R"(\.)"), R"(\.)") +
                          R"( at [0-9A-F]{8}\.\r?\n)" + "(.*)");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(text, parts, form)) << text;
    EXPECT_EQ(parts[1].str(), message);
  }
};

TEST_F(TopLevelReport, EntryBlockedByAFolderCannotBeCreated) {
  ASSERT_TRUE(SHCreateDirectoryExA(nullptr, (Folder() + "\\index.html").c_str(), nullptr) ==
              ERROR_SUCCESS);
  Write(book_.Build());
  ExpectReport(ReportText(), "EFCreateError", "Cannot create file " + Folder() + "\\index.html.");
}

TEST_F(TopLevelReport, NegativeEntryCountIsOutOfTheBarsRange) {
  book_.entries.clear();
  Bytes file = book_.Build();
  const PackageLayout layout(file);
  PatchInt32(file, layout.EntryCount(), -1);
  PatchInt32(file, layout.table, -1);
  Write(file);
  ExpectReport(ReportText(), "EInvalidOperation", "TProgressBar property out of range.");
  EXPECT_TRUE(FolderExists(Folder()));
  EXPECT_TRUE(ListTree(Folder()).empty());
}

// ---- the progress dialog -------------------------------------------------------------------

class ProgressDialog : public LauncherRun {
 protected:
  static constexpr int kEntries = 3000;

  // Many small entries keep the dialog up long enough to be read and clicked.
  void UseManyEntries() {
    book_.entries.clear();
    for (int i = 0; i < kEntries; ++i)
      book_.entries.push_back({"pages\\page" + std::to_string(i) + ".html", Bytes(512, 'p')});
  }
};

TEST_F(ProgressDialog, LooksAsDesignedAndCountsTheEntries) {
  UseManyEntries();
  UseMarkedMainFile(1);
  Write(book_.Build());
  const Process process = Start();
  const auto dialog = WaitForProgressDialog(process, kBound);
  ASSERT_TRUE(dialog) << Summary(TopWindowsOf(process.Id()));

  const WindowLook look = LookOf(dialog->window.handle);
  EXPECT_TRUE((look.style & WS_CAPTION) == WS_CAPTION) << "a title bar";
  EXPECT_FALSE(look.style & WS_SYSMENU) << "no system menu, so no close button either";
  EXPECT_FALSE(look.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_FALSE(look.style & WS_THICKFRAME) << "a fixed frame";
  EXPECT_TRUE(look.exStyle & WS_EX_TOPMOST);
  EXPECT_EQ(look.clientWidth, layouts::kProgressClientWidth);
  EXPECT_EQ(look.clientHeight, layouts::kProgressClientHeight);

  HWND bar = dialog->bar;
  ASSERT_NE(bar, nullptr);
  const int entries = static_cast<int>(book_.entries.size());
  EXPECT_EQ(BarRange(bar), (std::pair{0, entries}));
  EXPECT_NE(dialog->abort, nullptr);

  // The bar shows the entry being written to within a pixel, so it may read 0 at the start;
  // it moves forward only and ends at the count.
  std::vector<int> seen;
  for (ULONGLONG deadline = GetTickCount64() + kBound; GetTickCount64() < deadline;) {
    const auto at = BarPosition(bar, 2000);
    if (!at) break;  // the dialog went
    seen.push_back(*at);
    if (*at == entries) break;
  }
  ASSERT_GE(seen.size(), 2u) << "the dialog went before the bar could be read twice";
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "the bar only moves forward";
  EXPECT_GT(seen.back(), 0) << "the bar moved";
  EXPECT_LE(seen.back(), entries);

  // Left alone, the extraction ends and the book opens through the shell.
  EXPECT_EQ(process.Wait(kBound), 0u);
  EXPECT_TRUE(MarkerAppears(kBound));
}

TEST_F(ProgressDialog, AbortStopsExtractionRemovesTheFolderAndOpensNothing) {
  UseManyEntries();
  UseMarkedMainFile(1);
  Write(book_.Build());
  const Process process = Start();
  const auto dialog = WaitForProgressDialog(process, kBound);
  ASSERT_TRUE(dialog) << Summary(TopWindowsOf(process.Id()));
  HWND button = dialog->abort;
  ASSERT_NE(button, nullptr);
  const auto before = BarPosition(dialog->bar);
  ASSERT_TRUE(before);
  ASSERT_LT(*before, kEntries) << "extraction ended before the click could be made";

  PostClick(button);
  const RunWatch run = WatchUntilExit(process, kBound);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_FALSE(FolderExists(Folder()));
  for (const WindowInfo& window : run.shownWindows) EXPECT_FALSE(IsLauncherWindow(window));
  EXPECT_FALSE(MarkerAppears(2000)) << "nothing is opened after Abort";
}

}  // namespace
}  // namespace e2e
