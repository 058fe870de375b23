// A book started while a launcher of it is still extracting or showing it, as a reader who
// double-clicks twice does: the second launcher brings the first one forward and ends with 0,
// touching nothing; other books are not held up; a run-direct book whose program still runs
// from its folder starts it again; and a launcher that was killed does not keep the book shut.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/BookFiles.h"
#include "tests/e2e/LauncherUnderTest.h"
#include "tests/e2e/RunFollower.h"
#include "tests/e2e/TopWindows.h"
#include "tests/support/viewer/ViewerRegistry.h"
#include "tests/support/win/BookLockName.h"

namespace e2e {
namespace {

using book::testing::TestBook;
using book::testing::ToBytes;

constexpr DWORD kBound = 120000;
// Under Wine an entry takes about a millisecond, so this many keep the dialog up for several
// seconds: long enough for a second launcher to start and end meanwhile.
constexpr int kPages = 8000;

// The name under which the launcher holds a book.
std::string LockName(const std::string& bookId) { return testsupport::BookLockName(bookId); }

// A book executable in the scratch folder: the index page and many small pages, or whatever
// entries a test gives it. Its book folder goes at the end.
class BookOnDisk {
 public:
  BookOnDisk(const ScratchFolder& scratch, const std::string& exeName, int pages)
      : exe_(scratch.Path() + "\\" + exeName) {
    book_.id = NewBookId();
    book_.prefix = LauncherBytes();
    book_.entries = {{"index.html", ToBytes("<html>book</html>")}};
    for (int i = 0; i < pages; ++i)
      book_.entries.push_back({"pages\\p" + std::to_string(i) + ".html", Bytes(512, 'p')});
  }
  ~BookOnDisk() { RemoveTree(Folder()); }
  BookOnDisk(const BookOnDisk&) = delete;
  BookOnDisk& operator=(const BookOnDisk&) = delete;

  TestBook& Book() { return book_; }
  void Write() const { WriteWholeFile(exe_, book_.Build()); }
  Process Start() const { return Process::Start(exe_); }
  std::string Folder() const { return BookFolder(book_.id); }
  std::string Lock() const { return LockName(book_.id); }

  // Every entry (and the folders they lie in) with its data, and nothing else.
  ::testing::AssertionResult Complete() const {
    std::vector<std::string> names;
    for (const auto& entry : book_.entries) {
      names.push_back(entry.name);
      const size_t cut = entry.name.rfind('\\');
      if (cut != std::string::npos) names.push_back(entry.name.substr(0, cut));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const std::vector<std::string> found = ListTree(Folder());
    if (found != names)
      return ::testing::AssertionFailure()
             << found.size() << " files and folders where " << names.size() << " belong";
    for (const auto& entry : {book_.entries.front(), book_.entries.back()})
      if (ReadWholeFile(Folder() + "\\" + entry.name) != entry.data)
        return ::testing::AssertionFailure() << entry.name << " does not hold its data";
    return ::testing::AssertionSuccess();
  }

 private:
  TestBook book_;
  std::string exe_;
};

// A window of the test's own on a thread that handles its messages, made the foreground window
// before a second launcher starts, so that the test sees whether that launcher brought the
// first one to the front.
class ForegroundProbe {
 public:
  ForegroundProbe() {
    ready_.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    thread_.Reset(CreateThread(nullptr, 0, &ForegroundProbe::Run, this, 0, &threadId_));
    WaitForSingleObject(ready_.Get(), kBound);
  }
  ~ForegroundProbe() {
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_.Get(), kBound);
  }
  ForegroundProbe(const ForegroundProbe&) = delete;
  ForegroundProbe& operator=(const ForegroundProbe&) = delete;

  ::testing::AssertionResult TakeForeground() const {
    SetForegroundWindow(window_);
    for (ULONGLONG deadline = GetTickCount64() + 5000; GetTickCount64() < deadline; Sleep(10))
      if (GetForegroundWindow() == window_) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the probe window did not become the foreground";
  }

 private:
  static DWORD WINAPI Run(void* param) {
    auto* self = static_cast<ForegroundProbe*>(param);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "QuivoE2EForegroundProbe";
    RegisterClassA(&windowClass);
    self->window_ =
        CreateWindowExA(0, windowClass.lpszClassName, "probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                        0, 200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before anyone posts
    SetEvent(self->ready_.Get());
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    DestroyWindow(self->window_);
    return 0;
  }

  TKernelHandle ready_;
  TKernelHandle thread_;
  DWORD threadId_ = 0;
  HWND window_ = nullptr;
};

class SecondStart : public ::testing::Test {
 protected:
  ScratchFolder scratch_;
};

TEST_F(SecondStart, WhileExtractingAndWhileShownTheFirstComesForwardAndKeepsItsFolder) {
  BookOnDisk book(scratch_, "Book.exe", kPages);
  book.Write();
  ForegroundProbe probe;
  const Process first = book.Start();
  const auto dialog = WaitForProgressDialog(first, kBound);
  ASSERT_TRUE(dialog) << Summary(TopWindowsOf(first.Id()));

  ASSERT_TRUE(probe.TakeForeground());
  const RunWatch during = WatchUntilExit(book.Start(), kBound);
  EXPECT_EQ(during.exitCode, 0u);
  EXPECT_TRUE(during.shownWindows.empty()) << Summary(during.shownWindows);
  const auto position = BarPosition(dialog->bar, 2000);
  ASSERT_TRUE(position && *position < static_cast<int>(book.Book().entries.size()))
      << "the extraction ended before the second launcher did; the test needs a larger book";
  EXPECT_EQ(GetForegroundWindow(), dialog->window.handle) << "the dialog comes to the front";

  const auto window = WaitForWindow(first, IsLauncherWindow, kBound);
  ASSERT_TRUE(window) << Summary(TopWindowsOf(first.Id()));
  EXPECT_TRUE(book.Complete()) << "the second launcher wrote into the extraction";

  ASSERT_TRUE(probe.TakeForeground());
  const RunWatch shown = WatchUntilExit(book.Start(), kBound);
  EXPECT_EQ(shown.exitCode, 0u);
  EXPECT_TRUE(shown.shownWindows.empty()) << Summary(shown.shownWindows);
  EXPECT_EQ(GetForegroundWindow(), window->handle) << "the launcher window comes to the front";
  EXPECT_TRUE(book.Complete()) << "the second launcher removed the book";
  EXPECT_TRUE(first.Running());

  PostClose(window->handle);
  EXPECT_EQ(first.Wait(kBound), 0u);
  EXPECT_FALSE(FolderExists(book.Folder()));
}

TEST_F(SecondStart, TwoDifferentBooksAreShownSideBySide) {
  BookOnDisk one(scratch_, "One.exe", kPages / 4);
  BookOnDisk two(scratch_, "Two.exe", kPages / 4);
  one.Write();
  two.Write();
  const Process firstBook = one.Start();
  const Process secondBook = two.Start();
  const auto firstWindow = WaitForWindow(firstBook, IsLauncherWindow, kBound);
  const auto secondWindow = WaitForWindow(secondBook, IsLauncherWindow, kBound);
  ASSERT_TRUE(firstWindow) << Summary(TopWindowsOf(firstBook.Id()));
  ASSERT_TRUE(secondWindow) << Summary(TopWindowsOf(secondBook.Id()));
  EXPECT_TRUE(firstBook.Running());
  EXPECT_TRUE(one.Complete());
  EXPECT_TRUE(two.Complete());

  PostClose(firstWindow->handle);
  PostClose(secondWindow->handle);
  EXPECT_EQ(firstBook.Wait(kBound), 0u);
  EXPECT_EQ(secondBook.Wait(kBound), 0u);
  EXPECT_FALSE(FolderExists(one.Folder()));
  EXPECT_FALSE(FolderExists(two.Folder()));
}

// The launcher of an ".opf" book waits for the desktop viewer with no window of its own: a second
// start then has nothing to bring forward (the viewer's window is the viewer's business), and
// neither extracts the book again nor starts another viewer.
TEST_F(SecondStart, WhileTheViewerRunsNothingIsExtractedOrStartedAgain) {
  if (ViewerRegistered()) GTEST_SKIP() << "a desktop book viewer is registered on this machine";
  TViewerRegistration viewer;
  viewer.SetPath(QUIVO_E2E_FAKEVIEWER);
  ScratchFolder logs;
  const std::string log = logs.Path() + "\\viewer.log";
  SetEnvironmentVariableA("FAKEVIEWER_LOG", log.c_str());
  SetEnvironmentVariableA("FAKEVIEWER_LIVE_MS", "15000");
  BookOnDisk book(scratch_, "Viewer.exe", 20);
  book.Book().mainFile = "book.opf";
  book.Book().entries.push_back({"book.opf", ToBytes("<package/>")});
  book.Write();

  const Process first = book.Start();
  for (ULONGLONG deadline = GetTickCount64() + kBound;
       !FileExists(log) && first.Running() && GetTickCount64() < deadline;)
    Sleep(50);
  ASSERT_TRUE(FileExists(log)) << "the viewer was not started";
  const RunWatch again = WatchUntilExit(book.Start(), kBound);
  EXPECT_EQ(again.exitCode, 0u);
  EXPECT_TRUE(again.shownWindows.empty()) << Summary(again.shownWindows);
  EXPECT_TRUE(first.Running()) << "the viewer is still open";
  EXPECT_TRUE(book.Complete());

  EXPECT_EQ(first.Wait(kBound), 0u);
  EXPECT_FALSE(FolderExists(book.Folder()));
  const Bytes lines = ReadWholeFile(log);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << "one viewer start";
  SetEnvironmentVariableA("FAKEVIEWER_LOG", nullptr);
  SetEnvironmentVariableA("FAKEVIEWER_LIVE_MS", nullptr);
}

// A launcher killed halfway through: its lock goes with it, or is left abandoned when another
// process still has the object open. Either way the next start extracts and shows the book.
TEST_F(SecondStart, ALauncherKilledDuringExtractionDoesNotKeepTheBookShut) {
  for (const bool objectKeptOpen : {false, true}) {
    SCOPED_TRACE(objectKeptOpen ? "lock object kept open elsewhere" : "lock object gone");
    BookOnDisk book(scratch_, "Book.exe", kPages / 2);
    book.Write();
    // Outlives the killed launcher when the case asks for it, so that its mutex stays, abandoned.
    TKernelHandle keptOpen;
    {
      const Process killed = book.Start();
      const auto dialog = WaitForProgressDialog(killed, kBound);
      ASSERT_TRUE(dialog) << Summary(TopWindowsOf(killed.Id()));
      TKernelHandle lock(OpenMutexA(SYNCHRONIZE, FALSE, book.Lock().c_str()));
      ASSERT_NE(lock.Get(), nullptr) << "the launcher holds " << book.Lock();
      if (objectKeptOpen) keptOpen = std::move(lock);
      const auto position = BarPosition(dialog->bar, 2000);
      ASSERT_TRUE(position && *position < static_cast<int>(book.Book().entries.size()));
      // Leaving the scope ends the launcher by force.
    }
    ASSERT_TRUE(FolderExists(book.Folder())) << "the killed launcher left a half-written folder";

    const Process again = book.Start();
    const auto window = WaitForWindow(again, IsLauncherWindow, kBound);
    ASSERT_TRUE(window) << Summary(TopWindowsOf(again.Id()));
    EXPECT_TRUE(book.Complete());
    PostClose(window->handle);
    EXPECT_EQ(again.Wait(kBound), 0u);
    EXPECT_FALSE(FolderExists(book.Folder()));
  }
}

// ---- a run-direct book whose program keeps running from the book folder ----------------------

// The residents that a test's books start: they report to a log folder and end together when
// the test sets their stop event, which the test does before their book folder goes.
class Residents {
 public:
  Residents() : stopName_("Local\\QuivoE2EResidentStop." + std::to_string(GetCurrentProcessId())) {
    stop_.Reset(CreateEventA(nullptr, TRUE, FALSE, stopName_.c_str()));
    SetEnvironmentVariableA("QUIVO_E2E_RESIDENT_LOG", log_.Path().c_str());
    SetEnvironmentVariableA("QUIVO_E2E_RESIDENT_STOP", stopName_.c_str());
  }
  ~Residents() { StopAll(); }
  Residents(const Residents&) = delete;
  Residents& operator=(const Residents&) = delete;

  // Process ids of the residents started so far.
  std::vector<DWORD> Started() const {
    std::vector<DWORD> ids;
    for (const std::string& name : ListTree(log_.Path()))
      if (name.starts_with("started-")) ids.push_back(std::stoul(name.substr(8)));
    return ids;
  }
  // Waits until count residents have started; false when fewer did within the bound.
  bool WaitForStarted(size_t count, DWORD boundMs) const {
    for (ULONGLONG deadline = GetTickCount64() + boundMs;; Sleep(50)) {
      if (Started().size() >= count) return true;
      if (GetTickCount64() >= deadline) return false;
    }
  }
  void StopAll() {
    SetEvent(stop_.Get());
    for (DWORD id : Started()) {
      TKernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
      if (process) WaitForSingleObject(process.Get(), kBound);
    }
  }

 private:
  ScratchFolder log_;
  std::string stopName_;
  TKernelHandle stop_;
};

struct RunDirectAgain {
  const char* name;
  // Changes the program that the second book carries; none: the same book again.
  void (*change)(Bytes& program);
};

const RunDirectAgain kRunDirectAgain[] = {
    {"TheSameBook", nullptr},
    {"ALongerProgram", [](Bytes& program) { program.push_back(0); }},
    // The DOS stub's text: the program still runs, but its bytes differ.
    {"AProgramOfTheSameLength", [](Bytes& program) { program[0x4E] ^= 0x20; }},
};

class RunDirectStartedAgain : public ::testing::TestWithParam<RunDirectAgain> {
 protected:
  ScratchFolder scratch_;
};

TEST_P(RunDirectStartedAgain, KeepsTheRunningProgramOnlyWhenItIsTheBooksOwn) {
  constexpr char kProgram[] = "Resident.exe";
  BookOnDisk first(scratch_, "First.exe", 20);
  BookOnDisk second(scratch_, "Second.exe", 0);
  // Made after the books, so that the residents end before the books' folder goes, also when
  // a check below gives up on the test.
  Residents residents;
  TestBook& book = first.Book();
  book.entries.push_back({kProgram, ReadWholeFile(QUIVO_E2E_RESIDENT)});
  book.mainFile = kProgram;
  book.runDirect = 1;
  first.Write();

  const RunOutcome once = FollowToEnd(first.Start(), kBound);
  ASSERT_EQ(once.exitCode, 0u) << once.Describe();
  ASSERT_TRUE(residents.WaitForStarted(1, kBound)) << "the shell did not start the program";

  // The second start: the same executable again, or another one of the same book id whose
  // program differs from the one running.
  second.Book() = book;
  if (GetParam().change) GetParam().change(second.Book().entries.back().data);
  second.Write();
  const RunOutcome again = FollowToEnd(GetParam().change ? second.Start() : first.Start(), kBound);

  const std::string program = first.Folder() + "\\" + kProgram;
  if (!GetParam().change) {
    EXPECT_EQ(again.exitCode, 0u) << again.Describe();
    EXPECT_TRUE(again.boxes.empty()) << again.Describe();
    EXPECT_TRUE(residents.WaitForStarted(2, kBound)) << "the shell did not start it again";
    EXPECT_TRUE(first.Complete());
  } else {
    EXPECT_EQ(again.exitCode, 1u) << again.Describe();
    EXPECT_EQ(again.ReportClass("Second.exe"), "EFCreateError") << again.Describe();
    EXPECT_TRUE(again.ReportText().value_or("").ends_with("\nCannot create file " + program + "."))
        << again.Describe();
    EXPECT_EQ(residents.Started().size(), 1u) << "nothing was started after the error";
  }
  EXPECT_EQ(ReadWholeFile(program), book.entries.back().data) << "the running program is intact";
  residents.StopAll();
}

INSTANTIATE_TEST_SUITE_P(Table, RunDirectStartedAgain, ::testing::ValuesIn(kRunDirectAgain),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
